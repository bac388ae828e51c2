// SPDX-License-Identifier: MIT
#include "qml_system.h"

#include <QHostAddress>
#include <QList>
#include <QTest>

// Registers the list type with Qt's metatype system, which QTest::addColumn and QFETCH need for a
// data column of this type.
Q_DECLARE_METATYPE(QList<QHostAddress>)

class QmlSystemTest : public QObject
{
    Q_OBJECT

private slots:
    void chooseIpAddr_data();
    void chooseIpAddr();
};

namespace
{

QList<QHostAddress> addresses(std::initializer_list<const char *> texts)
{
    QList<QHostAddress> list;
    for (const char *text : texts)
        list.append(QHostAddress(QString::fromLatin1(text)));
    return list;
}

} // namespace

void QmlSystemTest::chooseIpAddr_data()
{
    QTest::addColumn<QList<QHostAddress>>("list");
    QTest::addColumn<QString>("expected");

    // With no address at all, the chosen text falls back to the IPv4 loopback.
    QTest::newRow("empty") << QList<QHostAddress>() << "127.0.0.1";
    QTest::newRow("loopback only") << addresses({"127.0.0.1"}) << "127.0.0.1";
    QTest::newRow("loopback then ethernet")
        << addresses({"127.0.0.1", "192.168.1.20"}) << "192.168.1.20";
    QTest::newRow("ethernet then loopback") << addresses({"10.0.0.7", "127.0.0.1"}) << "10.0.0.7";
    QTest::newRow("first of two ethernet")
        << addresses({"127.0.0.1", "10.0.0.7", "192.168.1.20"}) << "10.0.0.7";
    // Only the text "127.0.0.1" is skipped: the IPv6 loopback and other 127/8 addresses count.
    QTest::newRow("ipv6 loopback before ethernet")
        << addresses({"127.0.0.1", "::1", "192.168.1.20"}) << "::1";
    QTest::newRow("ipv6 global before ethernet")
        << addresses({"2001:db8::5", "192.168.1.20"}) << "2001:db8::5";
    QTest::newRow("other loopback address") << addresses({"127.0.0.1", "127.0.1.1"}) << "127.0.1.1";
}

void QmlSystemTest::chooseIpAddr()
{
    QFETCH(QList<QHostAddress>, list);
    QFETCH(QString, expected);
    // The leading :: picks the free function under test rather than this slot of the same name.
    QCOMPARE(::chooseIpAddr(list), expected);
}

QTEST_GUILESS_MAIN(QmlSystemTest)
#include "qml_system_test.moc"
