// SPDX-License-Identifier: MIT
#include "service_notify.h"

#include "blocking_call.h"
#include "service_manager_api.h"

#include <QTimer>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <syslog.h>

namespace
{

// Half the watchdog time-out, so that one late tick is not yet a failure; at least 1 ms and at
// most what a timer holds.
int keepAliveIntervalMs(std::uint64_t watchdogUsec)
{
    const std::uint64_t ms = watchdogUsec / 2000;
    if (ms < 1)
        return 1;
    if (ms > static_cast<std::uint64_t>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(ms);
}

} // namespace

ServiceNotifier::ServiceNotifier(QObject *parent, std::chrono::milliseconds limit)
    : QObject(parent), callLimit(limit)
{
    std::uint64_t usec = 0;
    // Also false when WATCHDOG_PID names another process, e.g. for a child that inherited the
    // environment.
    if (sd_watchdog_enabled(0, &usec) <= 0)
        return;
    const int intervalMs = keepAliveIntervalMs(usec);
    watchdog = new QTimer(this);
    watchdog->setInterval(intervalMs);
    connect(watchdog, &QTimer::timeout, this, &ServiceNotifier::keepAlive);
    watchdog->start();
    // A blocking call may begin just before the timer's tick is due, so the helper looks twice
    // per interval: the gap stays under three quarters of the time-out.
    helper = std::thread([this, intervalMs] { keepAliveDuringBlockingCalls(intervalMs / 2); });
}

ServiceNotifier::~ServiceNotifier()
{
    endHelper();
}

void ServiceNotifier::ready()
{
    const int result = sd_notify(0, "READY=1");
    // Without a manager the call does nothing and returns 0; a failure to reach one that is there
    // would let its start time-out restart a working interface, which is worth a line in the log.
    if (result < 0)
        syslog(LOG_ERR, "[dorix] cannot tell the service manager that the interface is up: %s",
               std::strerror(-result));
}

void ServiceNotifier::stopping()
{
    if (watchdog)
        watchdog->stop();
    endHelper();
    sd_notify(0, "STOPPING=1");
}

void ServiceNotifier::keepAlive()
{
    sd_notify(0, "WATCHDOG=1");
}

// The helper never judges the GUI thread itself: it speaks only while the GUI thread has said
// that it waits on purpose, so a thread stuck anywhere else is still caught.
void ServiceNotifier::keepAliveDuringBlockingCalls(int intervalMs)
{
    const auto interval = std::chrono::milliseconds(intervalMs < 1 ? 1 : intervalMs);
    std::unique_lock<std::mutex> lock(helperLock);
    while (!helperWake.wait_for(lock, interval, [this] { return helperEnd; })) {
        if (::watchdog::keepFeedingFor(callLimit))
            sd_notify(0, "WATCHDOG=1");
    }
}

void ServiceNotifier::endHelper()
{
    if (!helper.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(helperLock);
        helperEnd = true;
    }
    helperWake.notify_all();
    helper.join();
}
