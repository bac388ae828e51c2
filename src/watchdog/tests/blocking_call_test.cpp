// SPDX-License-Identifier: MIT
// The marker of deliberate waits: it holds while any mark lives, whichever thread made it, so
// that an inner call ending does not hide an outer one still waiting; and it is trusted only up
// to a limit, past which the stuck command is named once in the log.

#include "blocking_call.h"
#include "device_files.h"

#include <QTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <syslog.h>
#include <thread>

class BlockingCallTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testdev::SyslogCapture> capture;

private slots:
    void initTestCase();
    void nestedCallsOnOneThread();
    void callOnAnotherThread();
    void fedOnlyWhileTheOldestCallIsYoungerThanTheLimit();
};

void BlockingCallTest::initTestCase()
{
    capture = std::make_unique<testdev::SyslogCapture>();
    QVERIFY2(capture->valid(), "cannot bind /dev/log in the sandbox");
}

void BlockingCallTest::nestedCallsOnOneThread()
{
    QVERIFY(!watchdog::blockingCallInProgress());
    {
        watchdog::BlockingCall outer("outer");
        {
            watchdog::BlockingCall inner("inner");
            QVERIFY(watchdog::blockingCallInProgress());
        }
        QVERIFY(watchdog::blockingCallInProgress());
    }
    QVERIFY(!watchdog::blockingCallInProgress());
}

void BlockingCallTest::callOnAnotherThread()
{
    std::mutex mutex;
    std::condition_variable changed;
    bool marked = false;
    bool release = false;
    std::thread other([&] {
        watchdog::BlockingCall call("other");
        std::unique_lock<std::mutex> lock(mutex);
        marked = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return marked; });
    }
    // Read while the other thread holds its mark, judged once it has been joined: a failing
    // check returns from the test, and a thread still joinable then would abort the whole run.
    const bool heldWhileMarked = watchdog::blockingCallInProgress();
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    other.join();
    QVERIFY(heldWhileMarked);
    QVERIFY(!watchdog::blockingCallInProgress());
}

void BlockingCallTest::fedOnlyWhileTheOldestCallIsYoungerThanTheLimit()
{
    using std::chrono::milliseconds;
    const auto limit = milliseconds(200);
    QVERIFY(!watchdog::keepFeedingFor(limit));
    {
        watchdog::BlockingCall stuck("ping host");
        QVERIFY(watchdog::keepFeedingFor(std::chrono::hours(1)));
        std::this_thread::sleep_for(limit + milliseconds(50));
        // A younger call does not hide the one that is stuck.
        watchdog::BlockingCall fresh("amixer set uivol 3");
        QVERIFY(capture->take().isEmpty());
        QVERIFY(!watchdog::keepFeedingFor(limit));
        QVERIFY(!watchdog::keepFeedingFor(limit));
        QVERIFY(watchdog::blockingCallInProgress());
        // Once, naming the command that is stuck.
        const QList<testdev::SyslogRecord> records = capture->take();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].priority & 7, LOG_ERR);
        QVERIFY2(records[0].message.startsWith(QStringLiteral("[dorix] blocking call still "
                                                              "running after ")),
                 qPrintable(records[0].message));
        QVERIFY2(
            records[0].message.endsWith(QStringLiteral(" s, watchdog no longer fed: ping host")),
            qPrintable(records[0].message));
    }
    QVERIFY(!watchdog::keepFeedingFor(limit));
    // The stuck call has gone: a new one is fed again.
    watchdog::BlockingCall next("sleep 1");
    QVERIFY(watchdog::keepFeedingFor(std::chrono::hours(1)));
}

QTEST_GUILESS_MAIN(BlockingCallTest)
#include "blocking_call_test.moc"
