// SPDX-License-Identifier: MIT
// The keep-alive on behalf of a blocking call is bounded: a command that never returns lets the
// watchdog act once the call is older than the limit. The limit here is a second instead of
// minutes; the GUI thread is held as a page's command holds it, with no event loop turning.

#include "blocking_call.h"
#include "service_notify.h"

#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

class ServiceNotifyTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    int socketFd = -1;

    // The keep-alives received since the last call.
    int takeKeepAlives()
    {
        int count = 0;
        char buffer[256];
        for (;;) {
            const ssize_t got = ::recv(socketFd, buffer, sizeof buffer - 1, MSG_DONTWAIT);
            if (got < 0)
                return count;
            buffer[got] = '\0';
            if (std::strstr(buffer, "WATCHDOG=1"))
                ++count;
        }
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void blockingCallFedUpToTheLimitOnly();
};

void ServiceNotifyTest::initTestCase()
{
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("notify")));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(static_cast<size_t>(path.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    socketFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    QVERIFY(socketFd >= 0);
    QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    qputenv("NOTIFY_SOCKET", path);
    qputenv("WATCHDOG_USEC", "100000");
    qunsetenv("WATCHDOG_PID");
}

void ServiceNotifyTest::cleanupTestCase()
{
    if (socketFd >= 0)
        ::close(socketFd);
}

void ServiceNotifyTest::blockingCallFedUpToTheLimitOnly()
{
    using std::chrono::milliseconds;
    const milliseconds limit(1000);
    ServiceNotifier notifier(nullptr, limit);
    takeKeepAlives();
    {
        const watchdog::BlockingCall stuck("ping host");
        // Within the limit the helper feeds on the call's behalf, every 25 ms.
        std::this_thread::sleep_for(2 * limit);
        QVERIFY(takeKeepAlives() > 0);
        // Past it, nothing: the service manager's watchdog ends the process. One look that the
        // helper began before the limit may still end in a keep-alive on a loaded machine; a
        // helper still feeding would have sent dozens by now.
        std::this_thread::sleep_for(2 * limit);
        QVERIFY(takeKeepAlives() <= 1);
    }
    // A new call is fed again.
    const watchdog::BlockingCall next("sleep 1");
    std::this_thread::sleep_for(limit / 2);
    QVERIFY(takeKeepAlives() > 0);
}

QTEST_GUILESS_MAIN(ServiceNotifyTest)
#include "service_notify_test.moc"
