// SPDX-License-Identifier: MIT
#ifndef DORIX_SERVICE_NOTIFY_H
#define DORIX_SERVICE_NOTIFY_H

#include "blocking_call.h"

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class QTimer;

// Keeps the service manager informed: ready once the interface is up, alive for as long as the
// GUI thread turns its event loop, stopping once shutdown begins. The keep-alive is a timer on
// the GUI thread, so a page or a slot that blocks the event loop stops it and the manager's
// watchdog ends and restarts the process. The exception is a deliberate wait marked with
// watchdog::BlockingCall (a page's shell command): while one lasts, a thread of the notifier
// keeps the watchdog fed, up to a limit. Off the device (no NOTIFY_SOCKET in the environment) every
// message goes nowhere and the process behaves exactly as without a manager.
class ServiceNotifier : public QObject
{
    Q_OBJECT

public:
    // Must be created on the GUI thread; the keep-alive starts here when the manager asked for it.
    // `limit` bounds the keep-alive during a blocking call (blocking_call.h); only tests pass a
    // shorter one.
    explicit ServiceNotifier(QObject *parent = nullptr,
                             std::chrono::milliseconds limit = watchdog::blockingCallLimit);
    ~ServiceNotifier() override;

    // The interface is up (the status file has just been written).
    void ready();
    // The event loop has returned; shutdown follows.
    void stopping();

private:
    void keepAlive();
    void keepAliveDuringBlockingCalls(int intervalMs);
    void endHelper();

    const std::chrono::milliseconds callLimit;
    QTimer *watchdog = nullptr;
    std::thread helper;
    std::mutex helperLock;
    std::condition_variable helperWake;
    bool helperEnd = false;
};

#endif
