// SPDX-License-Identifier: MIT
// Diagnostics reach syslog as well as the stream each part of the process writes them to.

#include "device_files.h"
#include "print_log.h"
#include "qt_log.h"

#include <QLoggingCategory>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <syslog.h>

using testdev::SyslogCapture;
using testdev::SyslogRecord;

namespace
{

// What Qt's own handler was handed.
QStringList seenByQt;

// Stands for Qt's own handler, which the installed one hands every message on to.
void qtHandler(QtMsgType, const QMessageLogContext &, const QString &text)
{
    // Only the text is recorded, so tests can check what the installed handler forwarded after any
    // rewriting.
    seenByQt.append(text);
}

// Wraps the message in angle brackets, which makes its effect visible both in seenByQt and in the
// syslog record.
QString marked(QtMsgType, const QMessageLogContext &, const QString &message)
{
    return QStringLiteral("<") + message + QStringLiteral(">");
}

// A second rewriter, used only to show that a later setMessageRewriter call is refused.
QString other(QtMsgType, const QMessageLogContext &, const QString &message)
{
    return message;
}

// printAndLog leaves the position at the end, so this flushes and rewinds first, then reads the
// whole file back in 4096-byte chunks.
QByteArray streamText(FILE *stream)
{
    std::fflush(stream);
    std::rewind(stream);
    QByteArray text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        text.append(buffer, static_cast<int>(got));
    return text;
}

} // namespace

class LoggingTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SyslogCapture> capture;

private slots:
    void initTestCase();
    void init();
    void printedLineAlsoLogged_data();
    void printedLineAlsoLogged();
    void qtMessagesAlsoLogged_data();
    void qtMessagesAlsoLogged();
    void rewriterSetOnceAppliesToBoth();
};

// qtHandler is installed first, so that installQtMessageHandler captures it as the handler it
// forwards to; reversing the two calls would leave seenByQt empty.
void LoggingTest::initTestCase()
{
    capture = std::make_unique<SyslogCapture>();
    QVERIFY2(capture->valid(), "cannot bind /dev/log in the sandbox");
    qInstallMessageHandler(qtHandler);
    logging::installQtMessageHandler();
}

void LoggingTest::init()
{
    // Drains records left by earlier rows, so each row sees only its own.
    capture->take();
    seenByQt.clear();
}

void LoggingTest::printedLineAlsoLogged_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("priority");
    QTest::addColumn<QString>("logged");

    QTest::newRow("display") << QByteArray("Encodedecode Error: Failed mmap on /dev/fb/2\n")
                             << LOG_ERR
                             << QStringLiteral("Encodedecode Error: Failed mmap on /dev/fb/2");
    QTest::newRow("no newline") << QByteArray("cannot parse header") << LOG_INFO
                                << QStringLiteral("cannot parse header");
    // Longer than the log line takes: the stream has it whole, the log its beginning.
    const QByteArray longText = QByteArray(3000, 'x') + '\n';
    // vsnprintf into the 1024-byte buffer keeps 1023 characters plus the terminator, so the
    // newline falls past the cut and nothing is trimmed.
    QTest::newRow("long") << longText << LOG_ERR << QString(1023, QLatin1Char('x'));
}

void LoggingTest::printedLineAlsoLogged()
{
    QFETCH(QByteArray, text);
    QFETCH(int, priority);
    QFETCH(QString, logged);

    FILE *stream = std::tmpfile();
    QVERIFY(stream);
    logging::printAndLog(stream, priority, "%s", text.constData());
    const QByteArray printed = streamText(stream);
    std::fclose(stream);
    QCOMPARE(printed, text);
    const QList<SyslogRecord> records = capture->take();
    QCOMPARE(records.size(), 1);
    // Masking with 7 keeps the severity bits and drops the facility bits of the priority.
    QCOMPARE(records[0].priority & 7, priority);
    QCOMPARE(records[0].message, logged);
}

void LoggingTest::qtMessagesAlsoLogged_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("priority");
    QTest::addColumn<QString>("logged");

    QTest::newRow("debug") << 0 << LOG_DEBUG << QStringLiteral("[dorix] dorix: QML error!");
    QTest::newRow("warning") << 1 << LOG_WARNING << QStringLiteral("[dorix] text");
    QTest::newRow("critical") << 2 << LOG_ERR << QStringLiteral("[dorix] text");
    // A page's tracing stays on standard error; its warnings are logged.
    QTest::newRow("page console.log") << 3 << LOG_DEBUG << QString();
    QTest::newRow("page console.warn") << 5 << LOG_WARNING << QStringLiteral("[qml] text");
    QTest::newRow("page error") << 4 << LOG_WARNING
                                << QStringLiteral("[qml] file:///apps/uiapp/main.qml:2:1: text");
}

void LoggingTest::qtMessagesAlsoLogged()
{
    QFETCH(int, kind);
    QFETCH(int, priority);
    QFETCH(QString, logged);

    QString text = QStringLiteral("text");
    switch (kind) {
    case 0:
        text = QStringLiteral("dorix: QML error!");
        // A plain qDebug has no qml category, so it is logged at LOG_DEBUG with "[dorix] " even
        // though its text mentions QML.
        qDebug("dorix: QML error!");
        break;
    case 1:
        qWarning("text");
        break;
    case 2:
        qCritical("text");
        break;
    case 3: {
        // The category named "qml" is what fromConsole takes for a page's console, so debug output
        // here goes only to Qt's handler.
        const QLoggingCategory qml("qml");
        qCDebug(qml, "text");
        break;
    }
    case 5: {
        const QLoggingCategory qml("qml");
        qCWarning(qml, "text");
        break;
    }
    case 4:
        // As the QML engine reports a page's error: located in the page file.
        text = QStringLiteral("file:///apps/uiapp/main.qml:2:1: text");
        // A file ending in .qml makes fromQml true without a qml category, so the prefix is "[qml]
        // " at LOG_WARNING.
        QMessageLogger("file:///apps/uiapp/main.qml", 2, nullptr).warning("%s", qPrintable(text));
        break;
    }
    // Every message reaches Qt's handler exactly once, whether it is logged or not.
    QCOMPARE(seenByQt.size(), 1);
    QCOMPARE(seenByQt[0], text);
    const QList<SyslogRecord> records = capture->take();
    if (logged.isNull()) {
        QCOMPARE(records.size(), 0);
        return;
    }
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].priority & 7, priority);
    QCOMPARE(records[0].message, logged);
}

void LoggingTest::rewriterSetOnceAppliesToBoth()
{
    // A null rewriter is refused without taking the single slot, so marked still installs and
    // other is then refused.
    QVERIFY(!logging::setMessageRewriter(nullptr));
    QVERIFY(logging::setMessageRewriter(marked));
    QVERIFY(!logging::setMessageRewriter(other));
    // The rewriter cannot be removed, and QtTest runs slots in declaration order, so this slot
    // comes last among those that compare text.
    qWarning("text");
    QCOMPARE(seenByQt.size(), 1);
    QCOMPARE(seenByQt[0], QStringLiteral("<text>"));
    const QList<SyslogRecord> records = capture->take();
    QCOMPARE(records.size(), 1);
    // Syslog gets the rewritten text with its prefix added after the rewrite.
    QCOMPARE(records[0].message, QStringLiteral("[dorix] <text>"));
}

QTEST_GUILESS_MAIN(LoggingTest)
#include "logging_test.moc"
