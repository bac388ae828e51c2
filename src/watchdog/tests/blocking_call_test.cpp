// SPDX-License-Identifier: MIT
// The marker of deliberate waits: it holds while any mark lives, whichever thread made it, so
// that an inner call ending does not hide an outer one still waiting.

#include "blocking_call.h"

#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class BlockingCallTest : public QObject
{
    Q_OBJECT

private slots:
    void nestedCallsOnOneThread();
    void callOnAnotherThread();
};

void BlockingCallTest::nestedCallsOnOneThread()
{
    QVERIFY(!watchdog::blockingCallInProgress());
    {
        watchdog::BlockingCall outer;
        {
            watchdog::BlockingCall inner;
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
        watchdog::BlockingCall call;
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

QTEST_GUILESS_MAIN(BlockingCallTest)
#include "blocking_call_test.moc"
