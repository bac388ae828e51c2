// SPDX-License-Identifier: MIT
// The splash against the sandbox's frame files and video layer. The splash keeps its state at
// file scope, one animation per process, so every run of the thread happens in a child process
// (this binary started again in probe mode); the test follows it through the file system:
// inotify reports, in order, every frame file opened and every write to "/dev/fb3".

#include "device_files.h"
#include "splash_screen.h"
#include "trans.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace testdev;

namespace
{

const QString framePattern = QStringLiteral("/opt/zabu/data/splash%1.yuv");
const QString splashPath = QStringLiteral("/dev/fb3");
const QString windowPath = QStringLiteral("/dev/fb/2");
constexpr int windowBytes = 320 * 480;

QString framePath(int n)
{
    return framePattern.arg(n);
}

// A frame whose bytes differ from those of the other frames and from the background.
QByteArray frameData(int n, int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>((n * 40 + i % 37) & 0x7f);
    return data;
}

// ---- probe: the child side ----------------------------------------------------------------

// One copy in a mount namespace of its own whose /dev is empty: the sandbox binds "/dev/fb3" as
// a file of its own, which cannot be removed from under it.
int probeWithoutDevice()
{
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/dev", "tmpfs", 0, nullptr) != 0) {
        std::printf("no namespace: %s\n", std::strerror(errno));
        return 2;
    }
    SplashScreen splash;
    std::printf("device %d load %d\n", ::access("/dev/fb3", F_OK) == 0 ? 1 : 0, splash.load());
    return 0;
}

// "run":      init, full video, start; then "stop" and later "quit" lines on standard input
//             do what start-up and shutdown do, "status" prints "running <0 or 1>" and
//             "video" switches the window to full video as the bridge does for a call.
// "early":    stop before the thread has started, quit right after starting it: the quit
//             comes before the thread's event loop exists.
// "drop":     start, then at "destroy" the object is destroyed without stop or quit.
// "nodevice": a copy with no "/dev/fb3"; prints "device <0 or 1> load <result>".
// The others print "init <result>" and "ended <ms from stop or destroy to the thread's end>".
int runProbe(int argc, char *argv[])
{
    const char *mode = argv[2];
    if (std::strcmp(mode, "nodevice") == 0)
        return probeWithoutDevice();
    auto *splash = new SplashScreen();
    std::printf("init %d\n", splash->init());
    std::fflush(stdout);
    trans_fullvideo();

    QElapsedTimer timer;
    if (std::strcmp(mode, "early") == 0) {
        timer.start();
        splash->stop();
        splash->start(QThread::InheritPriority);
        splash->quit();
        splash->wait();
    } else {
        splash->start(QThread::InheritPriority);
        // As in the process, the application object comes after the thread's start and is
        // there by the time the thread parks in its event loop.
        QCoreApplication app(argc, argv);
        char line[64];
        while (std::fgets(line, sizeof line, stdin)) {
            if (std::strncmp(line, "stop", 4) == 0) {
                timer.start();
                splash->stop();
            } else if (std::strncmp(line, "video", 5) == 0) {
                trans_fullvideo();
            } else if (std::strncmp(line, "status", 6) == 0) {
                std::printf("running %d\n", splash->isRunning() ? 1 : 0);
                std::fflush(stdout);
            } else if (std::strncmp(line, "quit", 4) == 0) {
                splash->quit();
                splash->wait();
                break;
            } else if (std::strncmp(line, "destroy", 7) == 0) {
                timer.start();
                delete splash;
                splash = nullptr;
                break;
            }
        }
    }
    std::printf("ended %lld\n", static_cast<long long>(timer.elapsed()));
    std::fflush(stdout);
    delete splash;
    return 0;
}

// ---- the test side ------------------------------------------------------------------------

// One load seen from outside: the frame file opened, and whether the device was written.
struct Load {
    int frame;
    bool wrote;
};

// Follows the frame directory and the splash device with inotify.
class SplashTrace
{
public:
    SplashTrace()
    {
        fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        dirWatch_ = ::inotify_add_watch(fd_, "/opt/zabu/data", IN_OPEN);
        deviceWatch_ = ::inotify_add_watch(fd_, "/dev/fb3", IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE);
    }
    ~SplashTrace()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool valid() const { return fd_ >= 0 && dirWatch_ >= 0 && deviceWatch_ >= 0; }

    // Reads what has happened, waiting up to `ms` for the first event.
    void pump(int ms)
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0)
                return;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                take(*event);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    // Pumps until `done` holds or `ms` have passed.
    bool waitFor(const std::function<bool()> &done, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > ms)
                return false;
            pump(50);
        }
        return true;
    }

    QList<Load> loads;
    // Frame file opens, in order (including those whose device open came later or never).
    QList<int> frames;
    int deviceOpens = 0;

private:
    void take(const inotify_event &event)
    {
        if (event.wd == dirWatch_ && event.len > 0) {
            const QString name = QString::fromLatin1(event.name);
            if (name.startsWith(QLatin1String("splash")) && name.endsWith(QLatin1String(".yuv")))
                frames.append(name.mid(6, 1).toInt());
        } else if (event.wd == deviceWatch_) {
            if (event.mask & IN_OPEN) {
                ++deviceOpens;
                loads.append(Load{frames.isEmpty() ? 0 : frames.last(), false});
            }
            if ((event.mask & IN_MODIFY) && !loads.isEmpty())
                loads.last().wrote = true;
        }
    }

    int fd_ = -1;
    int dirWatch_ = -1;
    int deviceWatch_ = -1;
};

QString describe(const QList<Load> &loads)
{
    QStringList parts;
    for (const Load &load : loads)
        parts << QStringLiteral("%1%2").arg(load.frame).arg(load.wrote ? "" : "(empty)");
    return parts.join(QLatin1Char(' '));
}

} // namespace

class SplashTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void load_data();
    void load();
    void loadIntoShortDevice();
    void loadMissingFrame();
    void loadMissingDevice();

    void framesCycleInOrder();
    void onlyFrameOneStays();
    void emptyFrameLeavesPreviousFrame();
    void earlyStopCopiesNoFurtherFrame();
    void laterSwitchIsNotUndone();
    void destroyedWithoutStopEnds();

private:
    void writeFrames(const QList<int> &present, int size);
    // Starts this binary as a probe; the trace must exist before, so no event is missed.
    bool startProbe(QProcess &probe, const QString &mode);
    // The probe's "ended" line: milliseconds from stop to the thread's end, -1 if absent.
    static qint64 endedAfter(const QByteArray &output);

    QTemporaryDir dir;
    std::unique_ptr<FbStub> stub;
};

void SplashTest::initTestCase()
{
    QVERIFY(dir.isValid());
    stub = std::make_unique<FbStub>(dir.path());
    QVERIFY2(QFile::exists(splashPath), "the sandbox provides no /dev/fb3");
    QVERIFY2(QFileInfo(QStringLiteral("/opt/zabu/data")).isDir(),
             "the sandbox provides no /opt/zabu/data");
}

void SplashTest::init()
{
    QVERIFY(stub->set(QString()));
    stub->clearLog();
    QVERIFY(writeFile(splashPath, background(40000)));
    QVERIFY(writeFile(windowPath, background(320 * 960)));
}

void SplashTest::cleanup()
{
    for (int n = 1; n <= 3; ++n)
        QFile::remove(framePath(n));
}

void SplashTest::writeFrames(const QList<int> &present, int size)
{
    for (int n = 1; n <= 3; ++n) {
        QFile::remove(framePath(n));
        if (present.contains(n))
            QVERIFY(writeFile(framePath(n), frameData(n, size)));
    }
}

bool SplashTest::startProbe(QProcess &probe, const QString &mode)
{
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    probe.start(QCoreApplication::applicationFilePath(),
                QStringList() << QStringLiteral("--splash-probe") << mode);
    return probe.waitForStarted(5000);
}

qint64 SplashTest::endedAfter(const QByteArray &output)
{
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("ended "))
            return line.split(' ').value(1).toLongLong();
    }
    return -1;
}

// Frames from the one that fits the buffer to several buffers and a part.
void SplashTest::load_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one byte") << 1;
    QTest::newRow("exactly one buffer") << 10240;
    QTest::newRow("one buffer and a byte") << 10241;
    QTest::newRow("several buffers") << 35003;
}

void SplashTest::load()
{
    QFETCH(int, size);
    // No thread runs in this process, so the current frame is frame 1.
    writeFrames({1}, size);
    const QByteArray before = readFile(splashPath);

    SplashScreen splash;
    QCOMPARE(splash.load(), 0);

    QByteArray want = before;
    want.replace(0, size, frameData(1, size));
    const QString difference = firstDifference(readFile(splashPath), want, 0);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A frame larger than the device: the writes past its end fail unnoticed, the file is still
// read to its end, and the copy counts as done.
void SplashTest::loadIntoShortDevice()
{
    QVERIFY(stub->set(QStringLiteral("splash_size = 12000\n")));
    writeFrames({1}, 25000);
    const QByteArray before = readFile(splashPath);

    SplashScreen splash;
    QCOMPARE(splash.load(), 0);

    QByteArray want = before;
    want.replace(0, 12000, frameData(1, 25000).left(12000));
    const QString difference = firstDifference(readFile(splashPath), want, 0);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // 10,240 bytes, 1,760 of the next 10,240, then the last 4,520 bytes refused.
    QCOMPARE(stub->log().filter(QStringLiteral("write /dev/fb3")),
             QStringList() << QStringLiteral("write /dev/fb3 ENOSPC offset=12000 count=4520"));
}

void SplashTest::loadMissingFrame()
{
    writeFrames({2, 3}, 100);
    const QByteArray before = readFile(splashPath);
    SplashScreen splash;
    QCOMPARE(splash.init(), -1);
    QVERIFY(readFile(splashPath) == before);
}

void SplashTest::loadMissingDevice()
{
    writeFrames({1}, 100);
    QProcess probe;
    QVERIFY(startProbe(probe, QStringLiteral("nodevice")));
    QVERIFY(probe.waitForFinished(10000));
    const QByteArray output = probe.readAllStandardOutput();
    QCOMPARE(output, QByteArray("device 0 load -1\n"));
}

// Start-up and shutdown as the process does them, with all three frames: 1 at once, then 2, 3,
// 1, 2 ... a second apart; after stop the interface a second later at the earliest, the thread
// still running until a quit ends it.
void SplashTest::framesCycleInOrder()
{
    writeFrames({1, 2, 3}, 3000);
    SplashTrace trace;
    QVERIFY(trace.valid());
    QProcess probe;
    QVERIFY(startProbe(probe, QStringLiteral("run")));

    QVERIFY2(trace.waitFor([&] { return trace.loads.size() >= 5; }, 15000),
             qPrintable(describe(trace.loads)));
    probe.write("stop\n");
    QVERIFY(probe.waitForBytesWritten(5000));
    // The interface shows once the thread has switched the window; the thread then stays
    // until it is told to quit.
    QElapsedTimer timer;
    timer.start();
    while (readFile(windowPath).left(windowBytes) != QByteArray(windowBytes, '\x77') &&
           timer.elapsed() < 10000)
        QTest::qWait(50);
    probe.write("status\nquit\n");
    QVERIFY(probe.waitForFinished(10000));
    trace.pump(0);

    QCOMPARE(probe.readAllStandardError(), QByteArray());
    const QByteArray output = probe.readAllStandardOutput();
    QVERIFY2(output.startsWith("init 0\nrunning 1\n"), output.constData());

    // How many frames come after the stop depends on where it met the thread; the order does
    // not.
    QVERIFY2(trace.loads.size() >= 5, qPrintable(describe(trace.loads)));
    for (int i = 0; i < trace.loads.size(); ++i) {
        QVERIFY2(trace.loads[i].frame == i % 3 + 1 && trace.loads[i].wrote,
                 qPrintable(describe(trace.loads)));
    }
    // The last frame copied is what the video layer holds.
    const QByteArray shown = readFile(splashPath).left(3000);
    QVERIFY(shown == frameData(trace.loads.last().frame, 3000));
    QVERIFY(readFile(windowPath).left(windowBytes) == QByteArray(windowBytes, '\x77'));
    QVERIFY2(endedAfter(output) >= 1000, output.constData());
}

// Frames 2 and 3 missing: each second's copy fails silently and frame 1 stays.
void SplashTest::onlyFrameOneStays()
{
    writeFrames({1}, 3000);
    SplashTrace trace;
    QVERIFY(trace.valid());
    QProcess probe;
    QVERIFY(startProbe(probe, QStringLiteral("run")));

    // Frame 1 comes round again after 2 and 3 were tried.
    QVERIFY2(trace.waitFor([&] { return trace.frames.size() >= 2; }, 15000),
             qPrintable(describe(trace.loads)));
    probe.write("stop\nquit\n");
    QVERIFY(probe.waitForFinished(10000));
    trace.pump(0);

    QCOMPARE(probe.readAllStandardError(), QByteArray());
    QVERIFY(probe.readAllStandardOutput().startsWith("init 0\n"));
    QCOMPARE(trace.frames.mid(0, 2), QList<int>({1, 1}));
    QVERIFY(readFile(splashPath).left(3000) == frameData(1, 3000));
}

void SplashTest::emptyFrameLeavesPreviousFrame()
{
    writeFrames({1}, 3000);
    QVERIFY(writeFile(framePath(2), QByteArray()));
    SplashTrace trace;
    QVERIFY(trace.valid());
    QProcess probe;
    QVERIFY(startProbe(probe, QStringLiteral("run")));

    QVERIFY2(trace.waitFor([&] { return trace.loads.size() >= 2; }, 15000),
             qPrintable(describe(trace.loads)));
    probe.write("stop\nquit\n");
    QVERIFY(probe.waitForFinished(10000));
    trace.pump(0);

    QCOMPARE(trace.loads[0].frame, 1);
    QVERIFY(trace.loads[0].wrote);
    QCOMPARE(trace.loads[1].frame, 2);
    QVERIFY2(!trace.loads[1].wrote, qPrintable(describe(trace.loads)));
    QVERIFY(readFile(splashPath).left(3000) == frameData(1, 3000));
}

// stop before the thread first looks at the flag, and quit before it reaches its event loop:
// no frame after the first, the interface a second later, and the thread ends.
void SplashTest::earlyStopCopiesNoFurtherFrame()
{
    writeFrames({1, 2, 3}, 3000);
    SplashTrace trace;
    QVERIFY(trace.valid());
    QProcess probe;
    QVERIFY(startProbe(probe, QStringLiteral("early")));
    QVERIFY(probe.waitForFinished(10000));
    trace.pump(0);

    QCOMPARE(probe.readAllStandardError(), QByteArray());
    const QByteArray output = probe.readAllStandardOutput();
    QVERIFY2(output.startsWith("init 0\n"), output.constData());
    QCOMPARE(trace.frames, QList<int>({1}));
    QCOMPARE(trace.deviceOpens, 1);
    QVERIFY(readFile(splashPath).left(3000) == frameData(1, 3000));
    QVERIFY(readFile(windowPath).left(windowBytes) == QByteArray(windowBytes, '\x77'));
    QVERIFY2(endedAfter(output) >= 1000, output.constData());
}

// A switch made after stop(), while the thread still waits to hand the screen to the
// interface, is the newer one: the thread ends without switching.
void SplashTest::laterSwitchIsNotUndone()
{
    writeFrames({1, 2, 3}, 3000);
    SplashTrace trace;
    QVERIFY(trace.valid());
    QProcess probe;
    QVERIFY(startProbe(probe, QStringLiteral("run")));
    QVERIFY2(trace.waitFor([&] { return trace.loads.size() >= 2; }, 15000),
             qPrintable(describe(trace.loads)));
    // The quit is kept until the thread reaches its event loop, so the wait returns once the
    // thread has made (or skipped) its last switch.
    probe.write("stop\nvideo\nquit\n");
    QVERIFY(probe.waitForFinished(10000));

    QCOMPARE(probe.readAllStandardError(), QByteArray());
    QVERIFY2(endedAfter(probe.readAllStandardOutput()) >= 0, "the probe did not end its thread");
    QVERIFY(readFile(windowPath).left(windowBytes) == QByteArray(windowBytes, '\0'));
    // Start-up's switch and the later one; none from the thread.
    QCOMPARE(stub->log().filter(QStringLiteral("FBIOPUT_VSCREENINFO /dev/fb/2")).size(), 2);
}

// An owner that destroys the object while the animation runs still gets the thread ended.
void SplashTest::destroyedWithoutStopEnds()
{
    writeFrames({1, 2, 3}, 3000);
    QProcess probe;
    QVERIFY(startProbe(probe, QStringLiteral("drop")));
    probe.write("destroy\n");
    QVERIFY(probe.waitForFinished(10000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    const QByteArray output = probe.readAllStandardOutput();
    QVERIFY2(output.contains("ended "), output.constData());
    QVERIFY(readFile(windowPath).left(windowBytes) == QByteArray(windowBytes, '\x77'));
}

int main(int argc, char *argv[])
{
    if (argc >= 3 && std::strcmp(argv[1], "--splash-probe") == 0)
        return runProbe(argc, argv);
    QCoreApplication app(argc, argv);
    SplashTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "splash_test.moc"
