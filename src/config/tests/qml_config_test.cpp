// SPDX-License-Identifier: MIT
#include "qml_config.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

// Every test writes its files into one temporary directory, which lives as long as the test
// object.
class QmlConfigTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    // An existing file is truncated, and an empty path is returned if it cannot be opened. The
    // QFile closes when it leaves scope, so the bytes are on disk before a QmlConfig opens the
    // path.
    QString writeFile(const QString &name, const QByteArray &contents)
    {
        QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        file.write(contents);
        return path;
    }

private slots:
    void lookup_data();
    void lookup();
    void getInt_data();
    void getInt();
    void missingFileReadsAsAbsent();
    void pageSlotIsTheOnlyMethod();
    void inPlaceEditIsSeenWithoutReload();
    void replacedFileIsSeenOnlyAfterReload();
    void reloadOpensAFileCreatedLater();
    void longPathIsKeptWhole();
    void reloadRacingLookups();
};

void QmlConfigTest::lookup_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("equals") << QByteArray("ui.page.home = welcome\n") << QByteArray("ui.page.home")
                            << "welcome";
    QTest::newRow("colon") << QByteArray("a:b\n") << QByteArray("a") << "b";
    QTest::newRow("blanks only") << QByteArray("key \t value\n") << QByteArray("key") << "value";
    QTest::newRow("no newline at end") << QByteArray("key=value") << QByteArray("key") << "value";
    QTest::newRow("missing key") << QByteArray("other=1\n") << QByteArray("key") << "";
    // The key "key" ends at the consumed '=', so the value is only the newline, which is trimmed
    // to empty. The first matching line wins, so "late" is never reached.
    QTest::newRow("empty value") << QByteArray("key=\nkey=late\n") << QByteArray("key") << "";
    // The key runs straight into the newline, so the line is skipped and the next line supplies
    // the value.
    QTest::newRow("key with newline right behind is skipped")
        << QByteArray("key\nkey=found\n") << QByteArray("key") << "found";
    // The blank that ends the key is consumed, leaving just "\n". That trims to an empty value on
    // the first matching line.
    QTest::newRow("key with one blank behind is empty")
        << QByteArray("key \nkey=late\n") << QByteArray("key") << "";
    QTest::newRow("first line wins") << QByteArray("k=1\nk=2\n") << QByteArray("k") << "1";
    QTest::newRow("upper-case line skipped")
        << QByteArray("Key=1\nkey=2\n") << QByteArray("key") << "2";
    // 'K' is not a key character, so the line has an empty key and is skipped. A requested key
    // with capitals therefore never matches.
    QTest::newRow("upper-case requested key never found")
        << QByteArray("Key=1\n") << QByteArray("Key") << "";
    // The key stops at 'P', and that byte is consumed as the terminator, so "ui" gets "age=home".
    QTest::newRow("upper case inside a key cuts it")
        << QByteArray("uiPage=home\n") << QByteArray("ui") << "age=home";
    QTest::newRow("dash inside a key cuts it")
        << QByteArray("ui-page=home\n") << QByteArray("ui") << "page=home";
    QTest::newRow("comment after blanks")
        << QByteArray("  # key=1\nkey=2\n") << QByteArray("key") << "2";
    QTest::newRow("hash inside value stays")
        << QByteArray("key=a # b\n") << QByteArray("key") << "a # b";
    QTest::newRow("separator run") << QByteArray("key= = value\n") << QByteArray("key") << "value";
    // The blank ends the key, then the run "==:" is skipped as separators, and the '=' inside the
    // value stays.
    QTest::newRow("value loses leading separators")
        << QByteArray("key ==:x=y\n") << QByteArray("key") << "x=y";
    QTest::newRow("trailing blanks removed, inner kept")
        << QByteArray("key = a  b \t \n") << QByteArray("key") << "a  b";
    // Only a final '\n' and blanks are trimmed, so a CRLF line keeps its '\r'.
    QTest::newRow("carriage return kept") << QByteArray("key=v\r\n") << QByteArray("key") << "v\r";
    QTest::newRow("blank lines skipped")
        << QByteArray("\n   \n\t\nkey=v\n") << QByteArray("key") << "v";
    QTest::newRow("utf-8 value") << QByteArray("name=K\xc3\xbc"
                                               "che\n")
                                 << QByteArray("name")
                                 << QString::fromUtf8("K\xc3\xbc"
                                                      "che");
    QTest::newRow("digits underscore dot")
        << QByteArray("a_1.b=ok\n") << QByteArray("a_1.b") << "ok";
    // The first non-blank byte '=' is not a key character, so the key is empty and the line is
    // skipped.
    QTest::newRow("line starting with separator skipped")
        << QByteArray("=key=1\nkey=2\n") << QByteArray("key") << "2";

    // A line is read in pieces of 290 bytes: the key sees only its first piece and the rest
    // of the line is parsed as a line of its own.
    const QByteArray longValue(286, 'v');
    // "k = " (4 bytes) plus 286 'v' makes exactly 290 bytes, the most fgets stores in the 291-byte
    // buffer. The first piece therefore ends just before "tail", with no newline.
    const QByteArray longLine = "k = " + longValue + "tail=rest\n";
    QTest::newRow("long line cut at 290 bytes")
        << longLine << QByteArray("k") << QString::fromLatin1(longValue);
    QTest::newRow("rest of long line is a line of its own")
        << longLine << QByteArray("tail") << "rest";
}

void QmlConfigTest::lookup()
{
    QFETCH(QByteArray, contents);
    QFETCH(QByteArray, key);
    QFETCH(QString, expected);

    const QString path = writeFile(QStringLiteral("lookup.conf"), contents);
    // The constructor takes a byte path, so the test path is converted with the local file-name
    // encoding.
    QmlConfig config(QFile::encodeName(path).constData());
    QCOMPARE(config.getStr(key.constData()), expected);
    // The page slot reads the same value, and a second lookup rewinds.
    QCOMPARE(config.getStr(QString::fromLatin1(key)), expected);
}

// toInt in base 10 yields 0 on any failure: trailing letters, a "0x" prefix, an empty string, or
// 2^32, which overflows int.
void QmlConfigTest::getInt_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");

    QTest::newRow("decimal") << QByteArray("42") << 42;
    QTest::newRow("negative") << QByteArray("-7") << -7;
    QTest::newRow("letters behind digits") << QByteArray("12ab") << 0;
    QTest::newRow("hexadecimal") << QByteArray("0x10") << 0;
    QTest::newRow("empty") << QByteArray("") << 0;
    QTest::newRow("out of int range") << QByteArray("4294967296") << 0;
}

void QmlConfigTest::getInt()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);

    const QString path = writeFile(QStringLiteral("int.conf"), "n = " + value + "\n");
    QmlConfig config(QFile::encodeName(path).constData());
    QCOMPARE(config.getInt("n"), expected);
    QCOMPARE(config.getInt(QStringLiteral("n")), expected);
}

void QmlConfigTest::missingFileReadsAsAbsent()
{
    // fopen fails, so the handle stays empty and every lookup returns a null string. getInt of
    // that string is 0.
    QmlConfig config(QFile::encodeName(dir.filePath(QStringLiteral("absent.conf"))).constData());
    QCOMPARE(config.getStr("ui.page.home"), QString());
    QCOMPARE(config.getInt("ui.ts.cursor"), 0);
}

// Subtracting the offset counts only methods QmlConfig itself declares to the meta-object system.
// Exactly one must exist: the getStr(QString) slot, with its parameter name and return type as
// declared.
void QmlConfigTest::pageSlotIsTheOnlyMethod()
{
    const QMetaObject &meta = QmlConfig::staticMetaObject;
    QCOMPARE(QByteArray(meta.className()), QByteArray("QmlConfig"));
    QCOMPARE(meta.methodCount() - meta.methodOffset(), 1);
    const QMetaMethod slot = meta.method(meta.methodOffset());
    QCOMPARE(slot.methodSignature(), QByteArray("getStr(QString)"));
    QCOMPARE(slot.parameterNames(), QList<QByteArray>{"param"});
    QCOMPARE(QByteArray(slot.typeName()), QByteArray("QString"));
}

void QmlConfigTest::inPlaceEditIsSeenWithoutReload()
{
    const QString path = writeFile(QStringLiteral("edit.conf"), "key=old\n");
    QmlConfig config(QFile::encodeName(path).constData());
    QCOMPARE(config.getStr("key"), QStringLiteral("old"));

    QFile file(path);
    // Truncating and rewriting through the same path keeps the same open file, so the handle
    // config already holds sees the new bytes once lookup flushes and rewinds.
    QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    file.write("key=new\n");
    file.close();
    QCOMPARE(config.getStr("key"), QStringLiteral("new"));
}

void QmlConfigTest::replacedFileIsSeenOnlyAfterReload()
{
    const QString path = writeFile(QStringLiteral("replace.conf"), "key=old\n");
    QmlConfig config(QFile::encodeName(path).constData());
    QCOMPARE(config.getStr("key"), QStringLiteral("old"));

    const QString fresh = writeFile(QStringLiteral("replace.conf.new"), "key=new\n");
    // rename swaps the directory entry to a new file, while config still reads the old one it
    // holds open until reload() reopens the path.
    QVERIFY(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) ==
            0);
    QCOMPARE(config.getStr("key"), QStringLiteral("old"));
    config.reload();
    QCOMPARE(config.getStr("key"), QStringLiteral("new"));
}

void QmlConfigTest::reloadOpensAFileCreatedLater()
{
    const QString path = dir.filePath(QStringLiteral("later.conf"));
    QmlConfig config(QFile::encodeName(path).constData());
    QCOMPARE(config.getStr("key"), QString());
    writeFile(QStringLiteral("later.conf"), "key=here\n");
    // Creating the file later is not noticed until reload() opens the path again.
    QCOMPARE(config.getStr("key"), QString());
    config.reload();
    QCOMPARE(config.getStr("key"), QStringLiteral("here"));
    QFile::remove(path);
    // After removal the reopen fails, so lookups fall back to empty strings.
    config.reload();
    QCOMPARE(config.getStr("key"), QString());
}

void QmlConfigTest::longPathIsKeptWhole()
{
    // Well past any fixed path buffer: a cut path would name a different file.
    QString sub = dir.path();
    // Each pass appends a 22-character segment until the path has at least 300 characters, and
    // mkpath then creates every level.
    while (sub.size() < 300)
        sub += QStringLiteral("/deeper-directory-name");
    QVERIFY(QDir().mkpath(sub));
    const QString path = sub + QStringLiteral("/ui.conf");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("key=deep\n");
    file.close();

    QmlConfig config(QFile::encodeName(path).constData());
    QCOMPARE(config.getStr("key"), QStringLiteral("deep"));
    config.reload();
    QCOMPARE(config.getStr("key"), QStringLiteral("deep"));
}

void QmlConfigTest::reloadRacingLookups()
{
    QByteArray contents;
    // Each filler line is 51 to 53 bytes, 10490 bytes in all, so every lookup reads many lines
    // before "wanted". That widens the window in which a reload runs alongside it.
    for (int i = 0; i < 200; ++i)
        contents += "filler" + QByteArray::number(i) + " = " + QByteArray(40, 'x') + "\n";
    contents += "wanted = yes\n";
    const QString path = writeFile(QStringLiteral("race.conf"), contents);
    QmlConfig config(QFile::encodeName(path).constData());

    std::atomic<bool> done{false};
    std::thread reloader([&] {
        while (!done.load())
            config.reload();
    });
    // Failures are counted rather than checked inside the loop. A QCOMPARE there would return
    // before join(), and destroying a joinable std::thread calls std::terminate.
    int wrong = 0;
    for (int i = 0; i < 2000; ++i) {
        if (config.getStr("wanted") != QLatin1String("yes"))
            ++wrong;
    }
    done.store(true);
    // Joining before the final comparison also keeps the reloader from outliving config.
    reloader.join();
    QCOMPARE(wrong, 0);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(QmlConfigTest)
#include "qml_config_test.moc"
