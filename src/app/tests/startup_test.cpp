// SPDX-License-Identifier: MIT
#include "command_line.h"
#include "qml_config.h"
#include "startup.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Qt Test fixture: each private slot is one test, and a slot ending in _data fills the rows that
// its namesake reads back with QFETCH, once per row.
class StartupTest : public QObject
{
    Q_OBJECT

private:
    // One temporary directory for the whole run, deleted with the fixture; each test uses its own
    // file name inside it, except the configuration, which every row rewrites.
    QTemporaryDir dir;

    // A configuration with the given contents; a null contents leaves the file absent.
    QByteArray configPath(const QByteArray &contents, bool present)
    {
        const QString path = dir.filePath(QStringLiteral("ui.conf"));
        // Removing first means a row with present false finds no file left behind by an earlier
        // row.
        QFile::remove(path);
        if (present) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(contents);
        }
        // At the call sites the returned bytes are a temporary that lives until the end of the
        // statement building QmlConfig.
        return QFile::encodeName(path);
    }

private slots:
    void homePage_data();
    void homePage();
    void pointerCursor_data();
    void pointerCursor();
    void firstSignalQuitsSecondEndsTheProcess();
    void statusFileReplacedNeverRewritten();
    void statusFileRewrittenWhereNoNewFileCanBeMade();
    void statusFileThatCannotBeWrittenIsReported();
    void arguments_data();
    void arguments();
    void secondInstanceLockIsRefused();
};

// Rows pin the home page choice: welcome.qml only for the exact value welcome, trailing blanks
// dropped; case, extra letters or a carriage return give main.qml, as do a missing key or file.
void StartupTest::homePage_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("page");

    const QString welcome = QStringLiteral("/apps/uiapp/welcome.qml");
    const QString main = QStringLiteral("/apps/uiapp/main.qml");
    QTest::newRow("welcome") << QByteArray("ui.page.home = welcome\n") << true << welcome;
    QTest::newRow("trailing blanks are not part of the value")
        << QByteArray("ui.page.home=welcome  \n") << true << welcome;
    QTest::newRow("capital first letter") << QByteArray("ui.page.home = Welcome\n") << true << main;
    QTest::newRow("longer word") << QByteArray("ui.page.home = welcomes\n") << true << main;
    // The carriage return stays in the value, so welcome followed by it does not match and the
    // default page is chosen.
    QTest::newRow("carriage return kept")
        << QByteArray("ui.page.home = welcome\r\n") << true << main;
    QTest::newRow("main") << QByteArray("ui.page.home = main\n") << true << main;
    QTest::newRow("key absent") << QByteArray("ui.ts.cursor = 1\n") << true << main;
    QTest::newRow("file absent") << QByteArray() << false << main;
}

void StartupTest::homePage()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, present);
    QFETCH(QString, page);

    QmlConfig config(configPath(contents, present).constData());
    QCOMPARE(startup::homePage(config), page);
}

// Only the exact value 1 shows the pointer; 0, 2, a word and an absent file all hide it.
void StartupTest::pointerCursor_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("shown");

    QTest::newRow("1 shows") << QByteArray("ui.ts.cursor = 1\n") << true << true;
    QTest::newRow("0 hides") << QByteArray("ui.ts.cursor = 0\n") << true << false;
    QTest::newRow("2 hides") << QByteArray("ui.ts.cursor = 2\n") << true << false;
    QTest::newRow("text hides") << QByteArray("ui.ts.cursor = yes\n") << true << false;
    QTest::newRow("absent hides") << QByteArray() << false << false;
}

void StartupTest::pointerCursor()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, present);
    QFETCH(bool, shown);

    QmlConfig config(configPath(contents, present).constData());
    QCOMPARE(startup::pointerCursorShown(config), shown);
}

// Runs once for SIGTERM and once for SIGINT: the first delivery emits requested with the signal
// number, and the handler then restores the default action, so a second delivery would end the
// process.
void StartupTest::firstSignalQuitsSecondEndsTheProcess()
{
    for (int signalNumber : {SIGTERM, SIGINT}) {
        // Made anew for each signal, so each pass checks a handler that has not yet run; the
        // object and its spy end with the pass.
        ShutdownSignals shutdown;
        QSignalSpy spy(&shutdown, &ShutdownSignals::requested);
        // raise() returns once the handler has run; cppcheck takes it for a call that never does.
        ::raise(signalNumber);
        // QTRY_COMPARE keeps the event loop turning up to its default timeout, so an emission
        // queued from the handler still arrives.
        QTRY_COMPARE(spy.count(), 1); // cppcheck-suppress unreachableCode
        QCOMPARE(spy.at(0).at(0).toInt(), signalNumber);

        // The handler has reset itself: a second signal takes the default action at once.
        struct sigaction current = {};
        sigaction(signalNumber, nullptr, &current);
        QVERIFY(current.sa_handler == SIG_DFL);
    }
}

namespace
{

// pread at offset 0 reads up to 64 bytes without moving the descriptor's offset, enough for the
// 17-byte stale text; a failure becomes <error> so the comparison fails visibly.
QByteArray readFd(int fd)
{
    char buffer[64];
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, 0);
    return got < 0 ? QByteArray("<error>") : QByteArray(buffer, static_cast<int>(got));
}

QByteArray readPath(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

} // namespace

// Expects writeStatusFile to put ok in place by replacing the file rather than truncating it: the
// earlier descriptor still sees the old bytes, and no .new file is left over.
void StartupTest::statusFileReplacedNeverRewritten()
{
    const QString path = dir.filePath(QStringLiteral("replaced.status"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("stale status text");
    }
    // A reader that opened the old file goes on seeing the old file whole: the new content is a
    // new file, never the old one cut short and written again.
    const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(reader >= 0);
    QVERIFY(startup::writeStatusFile(QFile::encodeName(path).constData()));
    // The old description still reads the stale text whole, which truncating and rewriting the
    // same file would have emptied.
    QCOMPARE(readFd(reader), QByteArray("stale status text"));
    ::close(reader);
    QCOMPARE(readPath(path), QByteArray("ok"));
    QVERIFY(!QFile::exists(path + QStringLiteral(".new")));
}

// When path.new is a non-empty directory, which can neither be opened as a file nor removed with
// rmdir, writing must still succeed by rewriting the path itself.
void StartupTest::statusFileRewrittenWhereNoNewFileCanBeMade()
{
    const QString path = dir.filePath(QStringLiteral("inplace.status"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("stale status text");
    }
    // The new file's name is taken by something that cannot be opened as a file.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("inplace.status.new/occupied")));
    QVERIFY(startup::writeStatusFile(QFile::encodeName(path).constData()));
    QCOMPARE(readPath(path), QByteArray("ok"));
}

// A non-empty directory at the path itself cannot be written either way: the call reports false
// and leaves no .new behind.
void StartupTest::statusFileThatCannotBeWrittenIsReported()
{
    const QString path = dir.filePath(QStringLiteral("directory.status"));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("directory.status/inside")));
    QVERIFY(!startup::writeStatusFile(QFile::encodeName(path).constData()));
    QVERIFY(!QFile::exists(path + QStringLiteral(".new")));
}

// Registering the enum with the meta-type system lets it serve as a QTest column type.
Q_DECLARE_METATYPE(startup::Invocation)

void StartupTest::arguments_data()
{
    using startup::Invocation;
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<Invocation>("invocation");
    // Holds the argument parseArguments reports through its out pointer; a null QString means none
    // is reported.
    QTest::addColumn<QString>("refused");

    const QString none = QString();
    QTest::newRow("none") << QStringList() << Invocation::Run << none;
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << Invocation::Help << none;
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << Invocation::Help << none;
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << Invocation::Version
                             << none;
    // Qt's own options, here -platform with its value, are stepped over, so a later --help is
    // still seen.
    QTest::newRow("help after a Qt option")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                       QStringLiteral("--help")}
        << Invocation::Help << none;
    QTest::newRow("misspelt check-page")
        << QStringList{QStringLiteral("--chek-page"), QStringLiteral("x")} << Invocation::Refused
        << QStringLiteral("--chek-page");
    QTest::newRow("unknown short")
        << QStringList{QStringLiteral("-x")} << Invocation::Refused << QStringLiteral("-x");
    // --help takes no value; with =1 attached the whole argument is refused, as it is for the flag
    // -reverse below.
    QTest::newRow("help with a value") << QStringList{QStringLiteral("--help=1")}
                                       << Invocation::Refused << QStringLiteral("--help=1");
    QTest::newRow("flag with a value") << QStringList{QStringLiteral("-reverse=1")}
                                       << Invocation::Refused << QStringLiteral("-reverse=1");
    QTest::newRow("unknown after a Qt option")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("linuxfb"),
                       QStringLiteral("--bogus")}
        << Invocation::Refused << QStringLiteral("--bogus");
    QTest::newRow("platform") << QStringList{QStringLiteral("-platform"),
                                             QStringLiteral("linuxfb:fb=/dev/fb0")}
                              << Invocation::Run << none;
    // A value that looks like an option belongs to the option before it.
    QTest::newRow("value like an option")
        << QStringList{QStringLiteral("-qwindowtitle"), QStringLiteral("--help")} << Invocation::Run
        << none;
    QTest::newRow("two dashes") << QStringList{QStringLiteral("--platform=offscreen")}
                                << Invocation::Run << none;
    QTest::newRow("debugger") << QStringList{QStringLiteral("-qmljsdebugger=port:3768,block")}
                              << Invocation::Run << none;
    QTest::newRow("style") << QStringList{QStringLiteral("-style"), QStringLiteral("fusion")}
                           << Invocation::Run << none;
    QTest::newRow("style joined") << QStringList{QStringLiteral("-style=fusion")} << Invocation::Run
                                  << none;
    QTest::newRow("flags") << QStringList{QStringLiteral("-reverse"), QStringLiteral("-nograb")}
                           << Invocation::Run << none;
    QTest::newRow("plain words") << QStringList{QStringLiteral("x"), QStringLiteral("-")}
                                 << Invocation::Run << none;
}

// Builds argv as main receives it: the program name first, then the arguments in local 8-bit
// encoding, then the null entry that argv[argc] must hold.
void StartupTest::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(startup::Invocation, invocation);
    QFETCH(QString, refused);

    QList<QByteArray> storage{QByteArrayLiteral("dorix")};
    for (const QString &arg : args)
        storage.append(arg.toLocal8Bit());
    std::vector<char *> argv;
    // Pointers are taken only once storage is complete, so no later append reallocates the list
    // under them.
    for (QByteArray &arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const char *first = nullptr;
    QCOMPARE(startup::parseArguments(static_cast<int>(storage.size()), argv.data(), &first),
             invocation);
    // first stays null when nothing is refused, and the null string made from it compares equal to
    // none.
    QCOMPARE(QString::fromLocal8Bit(first), refused);
}

// flock locks belong to an open file description, so a second open in this process conflicts with
// takeInstanceLock just as another process would.
void StartupTest::secondInstanceLockIsRefused()
{
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("dorix.lock")));
    // The running interface, as another process holds it: an open file description of its own.
    const int running = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(running >= 0);
    QCOMPARE(::flock(running, LOCK_EX | LOCK_NB), 0);
    QVERIFY(!startup::takeInstanceLock(path.constData()));
    ::close(running);
    QVERIFY(startup::takeInstanceLock(path.constData()));
    // Held from now on: another open of the file cannot have it.
    const int other = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(other >= 0);
    // The lock taken above is still held, so this non-blocking attempt fails at once.
    QVERIFY(::flock(other, LOCK_EX | LOCK_NB) != 0);
    ::close(other);
}

// Runs the tests under a QCoreApplication; the moc include is needed because the Q_OBJECT class is
// declared in this file.
QTEST_GUILESS_MAIN(StartupTest)
#include "startup_test.moc"
