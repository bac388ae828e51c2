// SPDX-License-Identifier: MIT
#include "blocking_call.h"

#include <list>
#include <mutex>
#include <syslog.h>
#include <utility>

namespace watchdog
{

namespace
{

struct Call {
    unsigned long id;
    std::chrono::steady_clock::time_point began;
    std::string what;
    bool reported;
};

std::mutex callsLock;
// In the order the calls began: the front is the oldest. Short (calls nest a level or two).
std::list<Call> calls;
unsigned long lastId = 0;

} // namespace

BlockingCall::BlockingCall(std::string what)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(callsLock);
    // Taken under the lock, so calls begun on different threads never share an id; the destructor
    // relies on that to remove only its own entry.
    id = ++lastId;
    calls.push_back(Call{id, now, std::move(what), false});
}

BlockingCall::~BlockingCall()
{
    std::lock_guard<std::mutex> lock(callsLock);
    // Removes by id rather than from the back: calls on several threads can end in any order.
    calls.remove_if([this](const Call &call) { return call.id == id; });
}

bool blockingCallInProgress()
{
    std::lock_guard<std::mutex> lock(callsLock);
    return !calls.empty();
}

bool keepFeedingFor(std::chrono::steady_clock::duration limit)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(callsLock);
    if (calls.empty())
        return false;
    // Only the front is judged: while it is past the limit, younger calls cannot restore feeding.
    Call &oldest = calls.front();
    const auto age = now - oldest.began;
    if (age < limit)
        return true;
    // Set once, so a call that stays past the limit logs one line however often this is polled.
    if (!oldest.reported) {
        oldest.reported = true;
        syslog(
            LOG_ERR, "[dorix] blocking call still running after %lld s, watchdog no longer fed: %s",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(age).count()),
            oldest.what.c_str());
    }
    // Stays false until that call's destructor removes it; the next oldest is then judged.
    return false;
}

} // namespace watchdog
