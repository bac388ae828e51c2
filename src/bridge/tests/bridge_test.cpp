// SPDX-License-Identifier: MIT
// The command bridge driven through its real inputs: messages on "/DorixCmdQ" and bytes from a
// FIFO standing at "/dev/flexio/input". The test runs in an IPC namespace and a /dev of its own
// (see CMakeLists.txt); there it also stands the syslog socket /dev/log and the snapshot queue.
//
// What the bridge emits is seen three ways: a QSignalSpy on QmlSignal (read once the thread has
// ended), a page-like receiver behind the same queued connection the process makes, and one
// ordered record of the signals (taken on the bridge thread) and the display-layer calls.

#include "bridge.h"
#include "phone_queue.h"
#include "qml_config.h"
#include "trans_recorder.h"
#include "unique_fd.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <future>
#include <mqueue.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <thread>
#include <unistd.h>

namespace
{

const char *const cmdQueueName = "/DorixCmdQ";
const char *const snapshotQueueName = "/VondSnapshotQ";
const char *const sensorDir = "/dev/flexio";
const char *const sensorPath = "/dev/flexio/input";
const char *const logPath = "/dev/log";
const char *const msgMaxPath = "/proc/sys/fs/mqueue/msg_max";
const char *const queuesMaxPath = "/proc/sys/fs/mqueue/queues_max";
// Sent through the bridge after the commands of a case: once the page has it, every earlier
// message has been interpreted.
const QByteArray syncCommand("qml --sync--");
const QString syncText("--sync--");

using Fd = UniqueFd;

class Mq
{
public:
    explicit Mq(mqd_t mq = (mqd_t)-1) : mq(mq) {}
    ~Mq() { reset(); }
    Mq(const Mq &) = delete;
    Mq &operator=(const Mq &) = delete;
    mqd_t get() const { return mq; }
    bool isOpen() const { return mq != (mqd_t)-1; }
    void reset(mqd_t other = (mqd_t)-1)
    {
        if (mq != (mqd_t)-1)
            mq_close(mq);
        mq = other;
    }

private:
    mqd_t mq;
};

mqd_t createQueue(const char *name, long depth, long size, int flags)
{
    mq_attr attr{};
    attr.mq_maxmsg = depth;
    attr.mq_msgsize = size;
    return mq_open(name, flags | O_CREAT, 0660, &attr);
}

long queueAttr(const char *name, long mq_attr::*field)
{
    Mq mq(mq_open(name, O_RDONLY | O_NONBLOCK));
    mq_attr attr{};
    if (!mq.isOpen() || mq_getattr(mq.get(), &attr) != 0)
        return -1;
    return attr.*field;
}

QByteArray readFile(const char *path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

bool writeFile(const char *path, const QByteArray &data)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The read-only descriptor this process holds on `path` (the bridge's; the test's own are
// opened for writing), or -1.
int readerOf(const char *path)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::Files | QDir::System)) {
        const int fd = name.toInt();
        if (QFile::symLinkTarget(fds.filePath(name)) == QLatin1String(path) &&
            (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY)
            return fd;
    }
    return -1;
}

QString levelName(int level)
{
    switch (level) {
    case LOG_ERR:
        return QStringLiteral("err");
    case LOG_INFO:
        return QStringLiteral("info");
    case LOG_DEBUG:
        return QStringLiteral("debug");
    default:
        return QString::number(level);
    }
}

// What glibc's syslog() sends to /dev/log: "<PRI>Mmm dd hh:mm:ss ident: message". Read on a
// thread of its own, so that a bridge logging every message never waits on the test.
class SyslogSink
{
public:
    ~SyslogSink() { close(); }

    bool open()
    {
        ::unlink(logPath);
        sock.reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, logPath, sizeof addr.sun_path - 1);
        if (sock.get() < 0 || ::bind(sock.get(), (sockaddr *)&addr, sizeof addr) != 0)
            return false;
        reader = std::thread([this] { readLoop(); });
        return true;
    }

    void close()
    {
        if (!reader.joinable())
            return;
        // An empty datagram ends the reader.
        sendToSelf(QByteArray());
        reader.join();
        ::unlink(logPath);
    }

    // Lines received so far that contain `part`, each as "<level>: <message>".
    QStringList linesContaining(const QString &part)
    {
        std::lock_guard<std::mutex> guard(lock);
        QStringList found;
        for (const QString &line : received) {
            if (line.contains(part))
                found << line;
        }
        return found;
    }

    // Lines an earlier bridge sent just before its thread ended may still be on their way: they
    // arrive before a marker sent now, and go with it.
    void clear()
    {
        const QString marker = QStringLiteral("--clear %1--").arg(++clears);
        sendToSelf("<7>" + marker.toLatin1());
        if (!QTest::qWaitFor([&] { return !linesContaining(marker).isEmpty(); }, 10000))
            qWarning("syslog sink: the marker never arrived; old lines may remain");
        std::lock_guard<std::mutex> guard(lock);
        received.clear();
    }

private:
    void sendToSelf(const QByteArray &datagram)
    {
        Fd out(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, logPath, sizeof addr.sun_path - 1);
        ::sendto(out.get(), datagram.constData(), size_t(datagram.size()), 0, (sockaddr *)&addr,
                 sizeof addr);
    }

    void readLoop()
    {
        char buf[2048];
        for (;;) {
            const ssize_t n = ::recv(sock.get(), buf, sizeof buf, 0);
            if (n == 0)
                return;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            const QByteArray datagram(buf, int(n));
            const int priorityEnd = datagram.indexOf('>');
            if (datagram.startsWith('<') && priorityEnd > 1) {
                const int priority = datagram.mid(1, priorityEnd - 1).toInt();
                // The bridge's lines all begin with their bracketed prefix.
                const int prefix = datagram.indexOf("[", priorityEnd);
                const QByteArray message = prefix >= 0 ? datagram.mid(prefix) : datagram;
                std::lock_guard<std::mutex> guard(lock);
                received << levelName(priority & 7) + QStringLiteral(": ") +
                                QString::fromLatin1(message);
            }
        }
    }

    Fd sock;
    std::thread reader;
    // A std::mutex rather than QMutex: ThreadSanitizer follows it.
    std::mutex lock;
    QStringList received;
    int clears = 0;
};

SyslogSink *syslogSink = nullptr;
// The user-interface configuration the bridge is given, as the process gives it.
QmlConfig *uiConfig = nullptr;

} // namespace

// Stands in for the root page: what it is handed, and the configuration value "probe" as the
// page reads it when each text arrives.
class Page : public QObject
{
    Q_OBJECT

public:
    QStringList texts;
    QStringList probes;

public slots:
    void handleSignal(QVariant data)
    {
        texts << data.toString();
        probes << (uiConfig ? uiConfig->getStr("probe") : QString());
    }
};

namespace
{

// One bridge with its inputs, its page and the snapshot queue, fresh for each case.
class Rig
{
public:
    explicit Rig(bool sensorPresent = true) : spy(&bridge, SIGNAL(QmlSignal(QVariant)))
    {
        mq_unlink(cmdQueueName);
        mq_unlink(snapshotQueueName);
        snapshots.reset(createQueue(snapshotQueueName, 10, 64, O_RDONLY | O_NONBLOCK));
        ::unlink(sensorPath);
        if (sensorPresent && ::mkfifo(sensorPath, 0660) == 0)
            sensor.reset(::open(sensorPath, O_RDWR | O_NONBLOCK | O_CLOEXEC));
        wexo_cmd_init_queue(INTERFACE_QUEUE);
        wexo_cmd_init_queue(SNAPSHOT_QUEUE);
        record::take();
        syslogSink->clear();

        // As the process connects the root page.
        QObject::connect(&bridge, SIGNAL(QmlSignal(QVariant)), &page, SLOT(handleSignal(QVariant)));
        QObject::connect(
            &bridge, &Bridge::QmlSignal, &bridge,
            [](const QVariant &data) { record::add(QStringLiteral("signal:") + data.toString()); },
            Qt::DirectConnection);
    }

    ~Rig()
    {
        finish();
        wexo_cmd_delete_queue(INTERFACE_QUEUE);
        wexo_cmd_delete_queue(SNAPSHOT_QUEUE);
        mq_unlink(cmdQueueName);
        mq_unlink(snapshotQueueName);
    }

    int start(int videoMode = 0, int hangupMode = 0)
    {
        const int rc = bridge.init();
        bridge.setVideoMode(videoMode);
        bridge.setHangupMode(hangupMode);
        bridge.start();
        started = true;
        return rc;
    }

    // Blocks while the queue is full, as a phone process retrying would.
    bool send(const QByteArray &message)
    {
        if (!sender.isOpen())
            sender.reset(mq_open(cmdQueueName, O_WRONLY));
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += 10;
        int rc;
        do {
            rc = mq_timedsend(sender.get(), message.constData(), size_t(message.size()), 0,
                              &deadline);
        } while (rc != 0 && errno == EINTR);
        return rc == 0;
    }

    // Also waits for the sync's log line: lines from one sender arrive in order, so every line
    // logged before it is in the sink too.
    bool sync()
    {
        const QString logged = QStringLiteral("recv cmd: <") + syncCommand + ">";
        const int before = page.texts.count(syncText);
        const int linesBefore = syslogSink->linesContaining(logged).size();
        if (!send(syncCommand))
            return false;
        return QTest::qWaitFor(
            [&] {
                return page.texts.count(syncText) > before &&
                       syslogSink->linesContaining(logged).size() > linesBefore;
            },
            10000);
    }

    // Bytes into the sensor, waited for until the bridge has read them.
    bool writeSensor(const QByteArray &bytes)
    {
        if (::write(sensor.get(), bytes.constData(), size_t(bytes.size())) != bytes.size())
            return false;
        return QTest::qWaitFor(
            [&] {
                int pending = -1;
                return ::ioctl(sensor.get(), FIONREAD, &pending) == 0 && pending == 0;
            },
            10000);
    }

    bool finish()
    {
        if (!started)
            return true;
        started = false;
        bridge.stop();
        bridge.quit();
        const bool ended = bridge.wait(10000);
        bridge.release();
        return ended;
    }

    // Signals and layer calls in the order they happened, without the sync texts.
    QStringList events()
    {
        QStringList all = record::take();
        all.removeAll(QStringLiteral("signal:") + syncText);
        return all;
    }

    QStringList pageTexts() const
    {
        QStringList texts = page.texts;
        texts.removeAll(syncText);
        return texts;
    }

    // Read only once the thread has ended: the spy is filled on the bridge thread.
    QStringList emitted() const
    {
        QStringList texts;
        for (const QList<QVariant> &args : spy) {
            if (args.at(0).userType() != QMetaType::QString)
                texts << QStringLiteral("<not a string>");
            else if (args.at(0).toString() != syncText)
                texts << args.at(0).toString();
        }
        return texts;
    }

    Bridge bridge{uiConfig, recordLayers};
    Page page;
    QSignalSpy spy;
    Fd sensor;
    Mq snapshots;
    Mq sender;
    bool started = false;
};

QStringList signalTexts(const QStringList &events)
{
    QStringList texts;
    for (const QString &event : events) {
        if (event.startsWith(QLatin1String("signal:")))
            texts << event.mid(7);
    }
    return texts;
}

} // namespace

class BridgeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void commands_data();
    void commands();
    void logLine_data();
    void logLine();
    void reload_data();
    void reload();
    void presence_data();
    void presence();
    void oldMessagesDrained();
    void largerExistingQueue();
    void queueDepth_data();
    void queueDepth();
    void queueUnavailable();
    void initialSensorRead_data();
    void initialSensorRead();
    void missingSensor();
    void sensorHangup();
    void quitBeforeExec();
    void manyCommandsInOrder();

private:
    QTemporaryDir dir;
    QByteArray uiConfPath;
    QByteArray msgMax;
};

void BridgeTest::initTestCase()
{
    // Never on the host's own queues and /dev: the wrapper gives the test namespaces of its own.
    const QString ownIpc = QFile::symLinkTarget(QStringLiteral("/proc/self/ns/ipc"));
    const QString hostIpc =
        QFile::symLinkTarget(QStringLiteral("/proc/%1/ns/ipc").arg(::getppid()));
    QVERIFY2(!ownIpc.isEmpty() && !hostIpc.isEmpty() && ownIpc != hostIpc,
             "run inside an IPC namespace of its own (bwrap --unshare-ipc --dev /dev)");
    QVERIFY2(::mkdir(sensorDir, 0755) == 0 || errno == EEXIST, "cannot create /dev/flexio");
    syslogSink = new SyslogSink;
    QVERIFY2(syslogSink->open(), "cannot listen on /dev/log");
    msgMax = readFile(msgMaxPath);
    QVERIFY(!msgMax.isEmpty());

    QVERIFY(dir.isValid());
    uiConfPath = QFile::encodeName(dir.filePath(QStringLiteral("ui.conf")));
    QVERIFY(writeFile(uiConfPath.constData(), "probe = old\n"));
    uiConfig = new QmlConfig(uiConfPath.constData());
}

void BridgeTest::cleanupTestCase()
{
    delete uiConfig;
    uiConfig = nullptr;
    delete syslogSink;
    syslogSink = nullptr;
}

void BridgeTest::commands_data()
{
    QTest::addColumn<QList<QByteArray>>("messages");
    QTest::addColumn<int>("videoMode");
    QTest::addColumn<int>("hangupMode");
    QTest::addColumn<QStringList>("expected");

    using Msgs = QList<QByteArray>;
    const auto sig = [](const char *text) { return QStringLiteral("signal:") + text; };
    const QString fullvideo("trans_fullvideo"), video("trans_video"), off("trans_off");

    QTest::newRow("call start") << Msgs{"call start"} << 0 << 0 << QStringList{sig("call start")};
    QTest::newRow("call stop") << Msgs{"call stop"} << 0 << 0 << QStringList{sig("call stop")};
    QTest::newRow("call connect") << Msgs{"call connect"} << 0 << 0
                                  << QStringList{sig("call connect")};
    QTest::newRow("separator byte unexamined")
        << Msgs{"callXstart"} << 0 << 0 << QStringList{sig("call start")};
    QTest::newRow("trailing bytes allowed")
        << Msgs{"call started now"} << 0 << 0 << QStringList{sig("call start")};
    QTest::newRow("terminator sent along")
        << Msgs{QByteArray("call stop\0", 10)} << 0 << 0 << QStringList{sig("call stop")};
    QTest::newRow("call alone") << Msgs{"call"} << 0 << 0 << QStringList{};
    QTest::newRow("call alone after call start")
        << Msgs{"call start", "call"} << 0 << 0 << QStringList{sig("call start")};
    QTest::newRow("call alone after call connect")
        << Msgs{"call connect", "call"} << 0 << 0 << QStringList{sig("call connect")};
    QTest::newRow("word cut short") << Msgs{"call sta"} << 0 << 0 << QStringList{};
    QTest::newRow("bytes after a NUL never count")
        << Msgs{QByteArray("call\0start", 10)} << 0 << 0 << QStringList{};
    QTest::newRow("unknown second word") << Msgs{"call ring"} << 0 << 0 << QStringList{};
    QTest::newRow("upper case") << Msgs{"CALL START"} << 0 << 0 << QStringList{};
    QTest::newRow("quit only wakes") << Msgs{"quit"} << 1 << 0 << QStringList{};
    QTest::newRow("empty message") << Msgs{QByteArray()} << 0 << 0 << QStringList{};

    QTest::newRow("qml call error")
        << Msgs{"qml call error"} << 0 << 0 << QStringList{sig("call error")};
    QTest::newRow("qml separator unexamined")
        << Msgs{"qmlXhello"} << 0 << 0 << QStringList{sig("hello")};
    QTest::newRow("qml alone") << Msgs{"qml"} << 0 << 0 << QStringList{sig("")};
    QTest::newRow("qml and blank") << Msgs{"qml "} << 0 << 0 << QStringList{sig("")};
    QTest::newRow("qml text ends at a NUL")
        << Msgs{QByteArray("qml hello\0world", 15)} << 0 << 0 << QStringList{sig("hello")};
    const QByteArray whole = "qml " + QByteArray(59, 'x') + "!";
    QTest::newRow("64 bytes interpreted whole")
        << Msgs{whole} << 0 << 0 << QStringList{QStringLiteral("signal:") + whole.mid(4)};
    QTest::newRow("qml alone after a long qml")
        << Msgs{whole, "qml"} << 0 << 0
        << QStringList{QStringLiteral("signal:") + whole.mid(4), sig("")};

    QTest::newRow("video start, mode 1, hangup 0")
        << Msgs{"media video start"} << 1 << 0 << QStringList{sig("video start"), fullvideo};
    QTest::newRow("video start, mode 1, hangup 1")
        << Msgs{"media video start"} << 1 << 1 << QStringList{sig("video start"), video};
    QTest::newRow("video start, mode 1, hangup 7")
        << Msgs{"media video start"} << 1 << 7 << QStringList{sig("video start"), video};
    QTest::newRow("video start, mode 0")
        << Msgs{"media video start"} << 0 << 0 << QStringList{sig("video start")};
    QTest::newRow("video start, mode 2")
        << Msgs{"media video start"} << 2 << 1 << QStringList{sig("video start")};
    QTest::newRow("video stop, mode 1")
        << Msgs{"media video stop"} << 1 << 1 << QStringList{sig("video stop"), off};
    QTest::newRow("video stop, mode 0")
        << Msgs{"media video stop"} << 0 << 0 << QStringList{sig("video stop")};
    QTest::newRow("media separators unexamined")
        << Msgs{"mediaXvideoYstart"} << 1 << 0 << QStringList{sig("video start"), fullvideo};
    QTest::newRow("media audio") << Msgs{"media audio start"} << 1 << 0 << QStringList{};
    QTest::newRow("media video alone") << Msgs{"media video"} << 1 << 0 << QStringList{};
    QTest::newRow("media video alone after video start")
        << Msgs{"media video start", "media video"} << 1 << 0
        << QStringList{sig("video start"), fullvideo};
    QTest::newRow("media video pause") << Msgs{"media video pause"} << 1 << 0 << QStringList{};

    QTest::newRow("trans 0, hangup 0") << Msgs{"trans 0"} << 1 << 0 << QStringList{video};
    QTest::newRow("trans 0, hangup 1") << Msgs{"trans 0"} << 1 << 1 << QStringList{fullvideo};
    QTest::newRow("trans 1, hangup 0") << Msgs{"trans 1"} << 1 << 0 << QStringList{off};
    QTest::newRow("trans 1, hangup 1") << Msgs{"trans 1"} << 1 << 1 << QStringList{off};
    QTest::newRow("trans 0, mode 0") << Msgs{"trans 0", "trans 1"} << 0 << 0 << QStringList{};
    QTest::newRow("trans 0, mode 3") << Msgs{"trans 0", "trans 1"} << 3 << 0 << QStringList{};
    QTest::newRow("trans 2") << Msgs{"trans 2"} << 1 << 0 << QStringList{};
    QTest::newRow("trans x") << Msgs{"trans x"} << 1 << 0 << QStringList{};
    QTest::newRow("trans alone") << Msgs{"trans", "trans "} << 1 << 0 << QStringList{};
    QTest::newRow("trans alone after trans 1")
        << Msgs{"trans 1", "trans"} << 1 << 0 << QStringList{off};
    QTest::newRow("trans 10 acts as 1") << Msgs{"trans 10"} << 1 << 0 << QStringList{off};
    QTest::newRow("trans 01 acts as 0") << Msgs{"trans 01"} << 1 << 0 << QStringList{video};
    QTest::newRow("trans separator unexamined") << Msgs{"trans:1"} << 1 << 0 << QStringList{off};

    QTest::newRow("config reload sends nothing")
        << Msgs{"config reload"} << 1 << 0 << QStringList{};
    QTest::newRow("sequence keeps its order")
        << Msgs{"call start", "media video start", "trans 1",
                "qml a",      "media video stop",  "call stop"}
        << 1 << 1 << QStringList{sig("call start"), sig("video start"), video, off,
                                 sig("a"),          sig("video stop"),  off,   sig("call stop")};
}

void BridgeTest::commands()
{
    QFETCH(QList<QByteArray>, messages);
    QFETCH(int, videoMode);
    QFETCH(int, hangupMode);
    QFETCH(QStringList, expected);

    Rig rig;
    QCOMPARE(rig.start(videoMode, hangupMode), 0);
    for (const QByteArray &message : messages)
        QVERIFY(rig.send(message));
    QVERIFY(rig.sync());
    QCOMPARE(rig.events(), expected);
    // Delivered to the page in the order of emission, behind the process's queued connection.
    QCOMPARE(rig.pageTexts(), signalTexts(expected));
    QVERIFY(rig.finish());
    QCOMPARE(rig.emitted(), signalTexts(expected));
}

void BridgeTest::logLine_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("line");

    QTest::newRow("understood") << QByteArray("call start") << "[bridge] recv cmd: <call start>";
    QTest::newRow("not understood")
        << QByteArray("hello there") << "[bridge] recv cmd: <hello there>";
    QTest::newRow("quit") << QByteArray("quit") << "[bridge] recv cmd: <quit>";
    QTest::newRow("format characters stay text")
        << QByteArray("qml %s%n") << "[bridge] recv cmd: <qml %s%n>";
    QTest::newRow("up to the first NUL")
        << QByteArray("call\0start", 10) << "[bridge] recv cmd: <call>";
    const QByteArray whole(64, 'w');
    QTest::newRow("64 bytes") << whole
                              << QStringLiteral("[bridge] recv cmd: <") + whole +
                                     QStringLiteral(">");
    QTest::newRow("empty message is not logged") << QByteArray() << QString();
}

void BridgeTest::logLine()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, line);

    Rig rig;
    QCOMPARE(rig.start(), 0);
    QVERIFY(rig.send(message));
    QVERIFY(rig.sync());
    QVERIFY(rig.finish());

    QStringList expected;
    if (!line.isEmpty())
        expected << QStringLiteral("debug: ") + line;
    expected << QStringLiteral("debug: [bridge] recv cmd: <") + syncCommand + ">";
    // The stop's "quit" comes last when the thread was still polling for it.
    QStringList lines = syslogSink->linesContaining(QStringLiteral("recv cmd:"));
    if (lines.size() > expected.size() && lines.last().endsWith(QLatin1String("<quit>")))
        lines.removeLast();
    QCOMPARE(lines, expected);
}

void BridgeTest::reload_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("reloads");
    QTest::addColumn<QString>("text");

    QTest::newRow("config reload") << QByteArray("config reload") << true << QString();
    QTest::newRow("config reload, more") << QByteArray("config reload now") << true << QString();
    QTest::newRow("config alone") << QByteArray("config") << false << QString();
    QTest::newRow("config reloa") << QByteArray("config reloa") << false << QString();
    QTest::newRow("qml page refresh") << QByteArray("qml page refresh") << true << "page refresh";
    QTest::newRow("qml page refresh, more")
        << QByteArray("qml page refresh 2") << true << "page refresh 2";
    QTest::newRow("qml separator unexamined")
        << QByteArray("qml_page refresh") << true << "page refresh";
    QTest::newRow("qml page") << QByteArray("qml page") << false << "page";
    QTest::newRow("qml config reload")
        << QByteArray("qml config reload") << false << "config reload";
}

// The configuration file is replaced under the same path; only a reload shows the new value.
void BridgeTest::reload()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, reloads);
    QFETCH(QString, text);

    QVERIFY(writeFile(uiConfPath.constData(), "probe = old\n"));
    delete uiConfig;
    uiConfig = new QmlConfig(uiConfPath.constData());
    const QByteArray next = uiConfPath + ".next";
    QVERIFY(writeFile(next.constData(), "probe = new\n"));
    QVERIFY(::rename(next.constData(), uiConfPath.constData()) == 0);
    QCOMPARE(uiConfig->getStr("probe"), QStringLiteral("old"));

    Rig rig;
    // The value at the moment of emission, on the bridge thread: a reload after the signal would
    // show "old" here even where the page happens to read late enough to see "new".
    QStringList atEmission;
    QObject::connect(
        &rig.bridge, &Bridge::QmlSignal, &rig.bridge,
        [&atEmission](const QVariant &data) {
            if (data.toString() != syncText)
                atEmission << uiConfig->getStr("probe");
        },
        Qt::DirectConnection);
    QCOMPARE(rig.start(), 0);
    QVERIFY(rig.send(message));
    QVERIFY(rig.sync());
    QVERIFY(rig.finish());

    const QString after = reloads ? QStringLiteral("new") : QStringLiteral("old");
    QCOMPARE(rig.page.probes.last(), after);
    if (text.isNull()) {
        QCOMPARE(rig.pageTexts(), QStringList());
    } else {
        QCOMPARE(rig.pageTexts(), QStringList{text});
        QCOMPARE(atEmission, QStringList{after});
        QCOMPARE(rig.page.probes.first(), after);
    }
}

void BridgeTest::presence_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    const QString start("signal:pres start"), stop("signal:pres stop");
    const auto queued = [](int n) { return QStringLiteral("snapshots queued: %1").arg(n); };

    QTest::newRow("start then stop")
        << QByteArray("a1a0") << QStringList{start, queued(0), stop, queued(1)};
    QTest::newRow("odd trailing byte") << QByteArray("a0a") << QStringList{stop, queued(0)};
    QTest::newRow("start") << QByteArray("a1") << QStringList{start, queued(0)};
    QTest::newRow("any state but 0 starts") << QByteArray("aZ") << QStringList{start, queued(0)};
    QTest::newRow("other records skipped") << QByteArray("b1a0c0") << QStringList{stop, queued(0)};
    QTest::newRow("records walked from the start") << QByteArray("1a0a") << QStringList{};
    QTest::newRow("single byte") << QByteArray("a") << QStringList{};
    QTest::newRow("sixteen bytes")
        << QByteArray("a1a0a1a0a1a0a1a0")
        << QStringList{start, queued(0), stop, queued(1), start, queued(1), stop, queued(2),
                       start, queued(2), stop, queued(3), start, queued(3), stop, queued(4)};
}

void BridgeTest::presence()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);

    Rig rig;
    // Runs after the recording connection on every emission: how many "snapshot pres" messages
    // the snapshot queue holds at that moment shows where each send fell between the signals.
    const mqd_t snapshots = rig.snapshots.get();
    QObject::connect(
        &rig.bridge, &Bridge::QmlSignal, &rig.bridge,
        [snapshots](const QVariant &data) {
            if (data.toString() == syncText)
                return;
            mq_attr attr{};
            mq_getattr(snapshots, &attr);
            record::add(QStringLiteral("snapshots queued: %1").arg(attr.mq_curmsgs));
        },
        Qt::DirectConnection);
    QCOMPARE(rig.start(), 0);
    QVERIFY(rig.writeSensor(bytes));
    QVERIFY(rig.sync());
    QCOMPARE(rig.events(), expected);
    QCOMPARE(rig.pageTexts(), signalTexts(expected));

    const int starts = expected.count(QStringLiteral("signal:pres start"));
    char buf[128];
    for (int i = 0; i < starts; ++i) {
        const ssize_t n = mq_receive(rig.snapshots.get(), buf, sizeof buf, nullptr);
        QCOMPARE(QByteArray(buf, int(qMax<ssize_t>(n, 0))), QByteArray("snapshot pres"));
    }
    QCOMPARE(mq_receive(rig.snapshots.get(), buf, sizeof buf, nullptr), ssize_t(-1));
}

void BridgeTest::oldMessagesDrained()
{
    Rig rig;
    Mq leftover(createQueue(cmdQueueName, 10, 64, O_WRONLY | O_NONBLOCK));
    QVERIFY(leftover.isOpen());
    for (const char *old : {"call start", "qml old", "media video start", "trans 1"})
        QVERIFY(mq_send(leftover.get(), old, std::strlen(old), 0) == 0);

    QCOMPARE(rig.start(1, 0), 0);
    QVERIFY(rig.send("qml new"));
    QVERIFY(rig.sync());
    QCOMPARE(rig.events(), QStringList{QStringLiteral("signal:new")});
    QVERIFY(rig.finish());
    const auto lines = syslogSink->linesContaining(QStringLiteral("recv cmd:"));
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.first(), QStringLiteral("debug: [bridge] recv cmd: <qml new>"));
    for (const QString &line : lines) {
        for (const char *old : {"<call start>", "<qml old>", "<media video start>", "<trans 1>"})
            QVERIFY2(!line.contains(QLatin1String(old)), qPrintable(line));
    }
}

// A queue left behind with longer messages: every message is taken whole and its first 64 bytes
// interpreted, rather than each receive failing while poll reports the queue readable.
void BridgeTest::largerExistingQueue()
{
    Rig rig;
    Mq leftover(createQueue(cmdQueueName, 4, 200, O_WRONLY | O_NONBLOCK));
    QVERIFY(leftover.isOpen());
    const QByteArray old = "call start" + QByteArray(150, ' ');
    QVERIFY(mq_send(leftover.get(), old.constData(), size_t(old.size()), 0) == 0);

    // Returns only when the leftover was drained.
    QCOMPARE(rig.start(), 0);
    const QByteArray head = "qml " + QByteArray(60, 'z');
    QVERIFY(rig.send(head + QByteArray(136, 'w')));
    QVERIFY(rig.send("call stop"));
    QVERIFY(rig.send("qml " + QByteArray(196, 'y')));
    QVERIFY(rig.sync());
    QCOMPARE(rig.pageTexts(),
             (QStringList{QString::fromLatin1(head.mid(4)), QStringLiteral("call stop"),
                          QString(60, QLatin1Char('y'))}));
    QCOMPARE(queueAttr(cmdQueueName, &mq_attr::mq_curmsgs), 0L);
    QVERIFY(!syslogSink->linesContaining(QStringLiteral("recv cmd: <") + head + ">").isEmpty());
}

void BridgeTest::queueDepth_data()
{
    QTest::addColumn<QByteArray>("systemLimit");
    QTest::addColumn<long>("depth");
    QTest::addColumn<QString>("logged");

    QTest::newRow("limit 10") << QByteArray("10") << 10L
                              << "[bridge] cmd queue created with 10 messages, the system limit";
    QTest::newRow("limit 3") << QByteArray("3") << 3L
                             << "[bridge] cmd queue created with 3 messages, the system limit";
    QTest::newRow("limit 20") << QByteArray("20") << 20L << QString();
    QTest::newRow("limit 100") << QByteArray("100") << 20L << QString();
}

// Without CAP_SYS_RESOURCE a queue deeper than fs.mqueue.msg_max cannot be created; commands
// must still get through a shallower one.
void BridgeTest::queueDepth()
{
    QFETCH(QByteArray, systemLimit);
    QFETCH(long, depth);
    QFETCH(QString, logged);

    Rig rig;
    QVERIFY2(writeFile(msgMaxPath, systemLimit), "cannot set fs.mqueue.msg_max");
    const int rc = rig.start();
    QVERIFY(writeFile(msgMaxPath, msgMax));
    QCOMPARE(rc, 0);
    QCOMPARE(queueAttr(cmdQueueName, &mq_attr::mq_maxmsg), depth);
    QCOMPARE(queueAttr(cmdQueueName, &mq_attr::mq_msgsize), 64L);

    // More commands than the queue holds, sent as fast as it takes them.
    QStringList sent;
    for (int i = 0; i < 50; ++i) {
        sent << QString::number(i);
        QVERIFY(rig.send("qml " + QByteArray::number(i)));
    }
    QVERIFY(rig.sync());
    QCOMPARE(rig.pageTexts(), sent);

    const QStringList lines = syslogSink->linesContaining(QStringLiteral("[bridge] cmd queue"));
    if (logged.isEmpty())
        QCOMPARE(lines, QStringList());
    else
        QCOMPARE(lines, QStringList{QStringLiteral("info: ") + logged});
    QVERIFY(syslogSink->linesContaining(QStringLiteral("cannot init")).isEmpty());
}

void BridgeTest::queueUnavailable()
{
    const QByteArray queuesMax = readFile(queuesMaxPath);
    Rig rig;
    // No further queue may be created in this namespace.
    QVERIFY2(writeFile(queuesMaxPath, "0"), "cannot set fs.mqueue.queues_max");
    const int rc = rig.bridge.init();
    QVERIFY(writeFile(queuesMaxPath, queuesMax));
    QCOMPARE(rc, -1);
    QTRY_COMPARE(syslogSink->linesContaining(QStringLiteral("[bridge]")),
                 QStringList{QStringLiteral("err: [bridge] cannot init cmd queue")});
    // The sensor is not tried.
    QCOMPARE(readerOf(sensorPath), -1);

    // The thread still runs, idles, and ends when stopped.
    rig.bridge.start();
    rig.started = true;
    QVERIFY(rig.finish());
    QCOMPARE(rig.emitted(), QStringList());
}

void BridgeTest::initialSensorRead_data()
{
    QTest::addColumn<bool>("writer");
    QTest::addColumn<QByteArray>("stale");

    QTest::newRow("no writer") << false << QByteArray();
    QTest::newRow("writer, nothing to read") << true << QByteArray();
    QTest::newRow("stale record dropped") << true << QByteArray("a1");
}

// init() runs on the GUI thread during start-up: neither the open nor the first read of the
// sensor may wait for the device.
void BridgeTest::initialSensorRead()
{
    QFETCH(bool, writer);
    QFETCH(QByteArray, stale);

    Rig rig;
    if (!writer)
        rig.sensor.reset();
    if (!stale.isEmpty())
        QCOMPARE(::write(rig.sensor.get(), stale.constData(), size_t(stale.size())),
                 ssize_t(stale.size()));

    auto init = std::async(std::launch::async, [&rig] { return rig.bridge.init(); });
    if (init.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Free the blocked call before failing, so that the test can end.
        Fd unblock(::open(sensorPath, O_RDWR | O_NONBLOCK));
        if (::write(unblock.get(), "xx", 2) < 0)
            qWarning("cannot free the sensor read");
        init.wait();
        QFAIL("init() waited for the presence sensor");
    }
    QCOMPARE(init.get(), 0);

    // The loop reads in blocking mode, once poll has reported data.
    const int fd = readerOf(sensorPath);
    QVERIFY(fd >= 0);
    QCOMPARE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    QVERIFY(fcntl(fd, F_GETFD) & FD_CLOEXEC);

    rig.bridge.start();
    rig.started = true;
    if (!writer)
        rig.sensor.reset(::open(sensorPath, O_RDWR | O_NONBLOCK | O_CLOEXEC));
    QVERIFY(rig.writeSensor("a0"));
    QVERIFY(rig.sync());
    QCOMPARE(rig.pageTexts(), QStringList{QStringLiteral("pres stop")});
}

void BridgeTest::missingSensor()
{
    Rig rig(false);
    QCOMPARE(rig.start(), 0);
    QVERIFY(rig.send("call start"));
    QVERIFY(rig.send("qml still here"));
    QVERIFY(rig.sync());
    QCOMPARE(rig.pageTexts(), (QStringList{"call start", "still here"}));
    QCOMPARE(syslogSink->linesContaining(QStringLiteral("presence sensor")),
             QStringList{QStringLiteral("err: [bridge] cannot open presence sensor device")});
}

// A sensor whose last writer has gone reports hang-up on every poll; the bridge gives it up
// once, after taking what it held, and the commands go on.
void BridgeTest::sensorHangup()
{
    Rig rig;
    QCOMPARE(rig.start(), 0);
    Fd lastWriter(::open(sensorPath, O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    QVERIFY(lastWriter.get() >= 0);
    rig.sensor.reset();
    QCOMPARE(::write(lastWriter.get(), "a1", 2), ssize_t(2));
    lastWriter.reset();

    QVERIFY(QTest::qWaitFor([] { return readerOf(sensorPath) < 0; }, 10000));
    QVERIFY(rig.send("call start"));
    QVERIFY(rig.sync());
    QCOMPARE(rig.pageTexts(), (QStringList{"pres start", "call start"}));
    QCOMPARE(syslogSink->linesContaining(QStringLiteral("presence sensor")),
             QStringList{QStringLiteral("err: [bridge] presence sensor device lost")});
}

// The shutdown asks the thread's event loop to quit; asked before the loop is entered, the
// request must still end the thread.
void BridgeTest::quitBeforeExec()
{
    Rig rig;
    QCOMPARE(rig.start(), 0);
    QVERIFY(rig.sync());
    rig.bridge.quit();
    QVERIFY(rig.bridge.isRunning());
    rig.bridge.stop();
    QVERIFY(rig.bridge.wait(10000));
    // Read by the rig's destructor, which would otherwise stop the bridge a second time.
    // cppcheck-suppress unreadVariable
    rig.started = false;
    rig.bridge.release();
}

// Commands and presence records interleaved: each source arrives complete and in its order.
void BridgeTest::manyCommandsInOrder()
{
    Rig rig;
    QCOMPARE(rig.start(), 0);
    QStringList sent;
    int records = 0;
    for (int i = 0; i < 5000; ++i) {
        sent << QString::number(i);
        QVERIFY(rig.send("qml " + QByteArray::number(i)));
        if (i % 50 == 0) {
            QVERIFY(rig.writeSensor(i % 100 == 0 ? "a1" : "a0"));
            ++records;
        }
    }
    QVERIFY(rig.sync());
    QStringList texts = rig.pageTexts();
    QStringList presenceTexts;
    for (const QString &text : texts) {
        if (text.startsWith(QLatin1String("pres ")))
            presenceTexts << text;
    }
    for (const QString &text : presenceTexts)
        texts.removeOne(text);
    QCOMPARE(texts, sent);
    QCOMPARE(presenceTexts.size(), records);
    for (int i = 0; i < presenceTexts.size(); ++i)
        QCOMPARE(presenceTexts.at(i),
                 i % 2 == 0 ? QStringLiteral("pres start") : QStringLiteral("pres stop"));
}

QTEST_GUILESS_MAIN(BridgeTest)
#include "bridge_test.moc"
