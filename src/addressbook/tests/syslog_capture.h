// SPDX-License-Identifier: MIT
#ifndef DORIX_TEST_SYSLOG_CAPTURE_H
#define DORIX_TEST_SYSLOG_CAPTURE_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

// Catches what the code under test sends to syslog, as the system logger would get it: the test
// process first gives itself a private /dev (a mount namespace of its own, so the host's /dev is
// never touched), and the capture binds the datagram socket "/dev/log" there.
namespace syslogcapture
{

// Must run before the process starts any thread (a mount namespace is per process). Returns an
// empty text on success, else what failed; Capture::start() reports the same failure.
QString isolateDevDirectory();

struct Message {
    int priority = -1; // facility * 8 + level
    QByteArray text;   // the message after "ident: "
};

class Capture
{
public:
    Capture() = default;
    ~Capture();
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    // Binds "/dev/log"; an empty text on success, else what failed.
    QString start();
    // The messages received since the last call, oldest first.
    QList<Message> take();

private:
    void receive();

    int fd = -1;
    std::thread reader;
    std::mutex lock;
    std::condition_variable marked;
    QList<QByteArray> received;
    bool markSeen = false;
};

} // namespace syslogcapture

// main() of a Qt Test without GUI whose process has its private /dev from the start.
#define SYSLOG_CAPTURE_TEST_MAIN(TestObject)                                                       \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        syslogcapture::isolateDevDirectory();                                                      \
        QCoreApplication app(argc, argv);                                                          \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

#endif
