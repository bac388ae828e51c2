// SPDX-License-Identifier: MIT
// Latency of one command from mq_send on "/DorixCmdQ" to the page's handleSignal, through a real
// Bridge and a QML root item loaded by a QQmlEngine, beside the floor of the same road without
// the bridge: mq_send to a thread in poll/mq_receive, then one queued Qt signal to the GUI
// thread. Commands go one at a time (the next once the last has arrived), in alternating blocks,
// so that both roads see the same machine.
//
// The bridge opens the device's fixed paths: run it in an IPC namespace and a /dev of its own,
//   bwrap --dev-bind / / --unshare-ipc --dev /dev -- bench/bridge_latency [commands]
// (the target run_bridge_latency does this). A syslog sink stands at /dev/log when none does, as
// the device's syslogd would.

#include "bridge.h"
#include "phone_queue.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mqueue.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

const char *const cmdQueueName = "/DorixCmdQ";
const char *const floorQueueName = "/BenchFloorQ";
const char *const logPath = "/dev/log";

// Arrival times, filled on the GUI thread; the sender waits for each before the next.
class Arrivals
{
public:
    void reset(std::size_t count)
    {
        std::lock_guard<std::mutex> guard(lock);
        sent.assign(count, Clock::time_point());
        micros.assign(count, -1.0);
        arrived = 0;
    }
    void markSent(std::size_t i) { sent[i] = Clock::now(); }
    void arrive(std::size_t i)
    {
        const auto now = Clock::now();
        std::lock_guard<std::mutex> guard(lock);
        if (i < micros.size() && micros[i] < 0) {
            micros[i] = std::chrono::duration<double, std::micro>(now - sent[i]).count();
            ++arrived;
        }
        wake.notify_all();
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return wake.wait_for(guard, std::chrono::seconds(10), [&] { return arrived >= count; });
    }
    std::vector<double> take()
    {
        std::lock_guard<std::mutex> guard(lock);
        return micros;
    }

private:
    std::mutex lock;
    std::condition_variable wake;
    std::vector<Clock::time_point> sent;
    std::vector<double> micros;
    std::size_t arrived = 0;
};

Arrivals bridgeArrivals;
Arrivals floorArrivals;

std::size_t sequenceOf(const QVariant &data)
{
    return data.toString().toULong();
}

// The floor's reading end: a thread in poll and mq_receive, one queued signal per message.
class FloorThread : public QThread
{
    Q_OBJECT

public:
    explicit FloorThread(mqd_t mq) : mq(mq) {}
    std::atomic<bool> running{true};

signals:
    void received(QVariant data);

protected:
    void run() override
    {
        pollfd pfd{mq, POLLIN, 0};
        char buf[65];
        while (running.load()) {
            if (poll(&pfd, 1, 1000) <= 0 || !(pfd.revents & POLLIN))
                continue;
            const ssize_t n = mq_receive(mq, buf, 64, nullptr);
            if (n <= 0)
                continue;
            buf[n] = '\0';
            emit received(QVariant(QString::fromLatin1(buf)));
        }
    }

private:
    mqd_t mq;
};

// Stands after the page on the bridge's signal, and alone on the floor's.
class Probe : public QObject
{
    Q_OBJECT

public slots:
    void bridgeDelivered(QVariant data) { bridgeArrivals.arrive(sequenceOf(data)); }
    void floorDelivered(QVariant data) { floorArrivals.arrive(sequenceOf(data)); }
};

// Reads /dev/log as the device's syslogd would, so that the bridge's debug line costs what it
// costs there.
class SyslogSink
{
public:
    ~SyslogSink()
    {
        if (!reader.joinable())
            return;
        ::shutdown(sock, SHUT_RDWR);
        int wake = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr = address();
        ::sendto(wake, "", 0, 0, (sockaddr *)&addr, sizeof addr);
        ::close(wake);
        reader.join();
        ::close(sock);
        ::unlink(logPath);
    }
    bool open()
    {
        sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr = address();
        if (sock < 0 || ::bind(sock, (sockaddr *)&addr, sizeof addr) != 0)
            return false;
        reader = std::thread([this] {
            char buf[1024];
            while (::recv(sock, buf, sizeof buf, 0) > 0) {
            }
        });
        return true;
    }

private:
    static sockaddr_un address()
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, logPath, sizeof addr.sun_path - 1);
        return addr;
    }
    int sock = -1;
    std::thread reader;
};

bool sendOne(mqd_t mq, const QByteArray &text)
{
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 10;
    return mq_timedsend(mq, text.constData(), size_t(text.size()), 0, &deadline) == 0;
}

struct Figures {
    double p50, p99, max;
};

Figures figures(std::vector<double> micros)
{
    std::sort(micros.begin(), micros.end());
    const std::size_t n = micros.size();
    const std::size_t p99 = std::min(n - 1, (n * 99 + 99) / 100 - 1);
    return {micros[n / 2], micros[p99], micros.back()};
}

bool inOwnIpcNamespace()
{
    const QString own = QFile::symLinkTarget(QStringLiteral("/proc/self/ns/ipc"));
    const QString parent = QFile::symLinkTarget(QStringLiteral("/proc/%1/ns/ipc").arg(::getppid()));
    return !own.isEmpty() && !parent.isEmpty() && own != parent;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::size_t count = argc > 1 ? std::size_t(std::max(1000L, std::atol(argv[1]))) : 10000;
    const std::size_t block = 1000;
    const std::size_t warmup = 500;

    if (!inOwnIpcNamespace()) {
        std::fprintf(stderr,
                     "bridge_latency: run it in an IPC namespace of its own: bwrap "
                     "--dev-bind / / --unshare-ipc --dev /dev -- %s\n",
                     argv[0]);
        return 2;
    }
    SyslogSink sink;
    const bool ownSink = ::access(logPath, F_OK) != 0 && sink.open();

    // The page: a root item with handleSignal, loaded by the engine as the view would load it.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.0\n"
                      "Item {\n"
                      "    property string last\n"
                      "    function handleSignal(data) { last = data }\n"
                      "}\n",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    if (!root) {
        std::fprintf(stderr, "bridge_latency: %s\n", qPrintable(component.errorString()));
        return 1;
    }

    Probe probe;
    wexo_cmd_init_queue(INTERFACE_QUEUE);
    mq_unlink(cmdQueueName);
    // Timed without a configuration: a reload is not what is measured.
    Bridge bridge(nullptr);
    QObject::connect(&bridge, SIGNAL(QmlSignal(QVariant)), root.get(),
                     SLOT(handleSignal(QVariant)));
    QObject::connect(&bridge, SIGNAL(QmlSignal(QVariant)), &probe, SLOT(bridgeDelivered(QVariant)));
    if (bridge.init() != 0) {
        std::fprintf(stderr, "bridge_latency: the bridge has no command queue\n");
        return 1;
    }
    bridge.start();
    mqd_t bridgeQueue = mq_open(cmdQueueName, O_WRONLY);

    mq_unlink(floorQueueName);
    mq_attr attr{};
    attr.mq_maxmsg = 10;
    attr.mq_msgsize = 64;
    mqd_t floorRead = mq_open(floorQueueName, O_RDONLY | O_CREAT | O_NONBLOCK, 0600, &attr);
    mqd_t floorWrite = mq_open(floorQueueName, O_WRONLY);
    if (bridgeQueue == (mqd_t)-1 || floorRead == (mqd_t)-1 || floorWrite == (mqd_t)-1) {
        std::fprintf(stderr, "bridge_latency: cannot open the queues\n");
        return 1;
    }
    FloorThread floorThread(floorRead);
    QObject::connect(&floorThread, &FloorThread::received, &probe, &Probe::floorDelivered);
    floorThread.start();

    bool ok = true;
    std::thread sender([&] {
        // One road, commands [from, to) of it, each waited for.
        auto drive = [&](mqd_t mq, Arrivals &arrivals, const char *prefix, std::size_t from,
                         std::size_t to) {
            for (std::size_t i = from; i < to && ok; ++i) {
                const QByteArray text = prefix + QByteArray::number(qulonglong(i));
                arrivals.markSent(i);
                ok = sendOne(mq, text) && arrivals.waitFor(i + 1);
            }
        };
        for (int round = 0; round < 2 && ok; ++round) {
            // The first round warms both roads up; its figures are dropped.
            const std::size_t total = round == 0 ? warmup : count;
            bridgeArrivals.reset(total);
            floorArrivals.reset(total);
            for (std::size_t from = 0; from < total && ok; from += block) {
                const std::size_t to = std::min(total, from + block);
                drive(floorWrite, floorArrivals, "", from, to);
                drive(bridgeQueue, bridgeArrivals, "qml ", from, to);
            }
        }
        QMetaObject::invokeMethod(&app, "quit", Qt::QueuedConnection);
    });
    app.exec();
    sender.join();

    bridge.stop();
    bridge.quit();
    bridge.wait();
    bridge.release();
    floorThread.running.store(false);
    mq_send(floorWrite, "", 0, 0);
    floorThread.wait();
    mq_close(bridgeQueue);
    mq_close(floorWrite);
    mq_close(floorRead);
    mq_unlink(floorQueueName);
    wexo_cmd_delete_queue(INTERFACE_QUEUE);

    if (!ok) {
        std::fprintf(stderr, "bridge_latency: a command did not arrive within 10 s\n");
        return 1;
    }
    const Figures b = figures(bridgeArrivals.take());
    const Figures f = figures(floorArrivals.take());
    std::printf("commands per road: %zu (after %zu warm-up), syslog: %s\n", count, warmup,
                ownSink ? "sink of this run" : "the system's");
    std::printf("%-44s %9s %9s %9s\n", "latency, microseconds", "p50", "p99", "max");
    std::printf("%-44s %9.1f %9.1f %9.1f\n", "mq_send -> Bridge -> page handleSignal", b.p50, b.p99,
                b.max);
    std::printf("%-44s %9.1f %9.1f %9.1f\n", "floor: mq_send -> mq_receive -> queued signal", f.p50,
                f.p99, f.max);
    std::printf("p99 ratio bridge/floor: %.2f (goal <= 5), bridge p99 %.3f ms (goal <= 2 ms)\n",
                b.p99 / f.p99, b.p99 / 1000.0);
    return 0;
}

#include "bridge_latency.moc"
