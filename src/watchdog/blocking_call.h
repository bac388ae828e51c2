// SPDX-License-Identifier: MIT
#ifndef DORIX_BLOCKING_CALL_H
#define DORIX_BLOCKING_CALL_H

#include <chrono>
#include <string>

// The GUI thread blocks on purpose in a few calls that wait for another process (a page's shell
// command, the mixer): the page relies on their order. While such a call is in progress the
// thread is waiting, not stuck, and the service manager's watchdog is fed on its behalf; an event
// loop that stops for any other reason (a page looping for ever) still starves the watchdog.
//
// A wait is not trusted for ever, though: a command that never returns ("ping" without a count,
// a download from an unreachable server, a mixer stuck on a card lock) would otherwise freeze
// the screen with its only recovery switched off. Once the oldest call in progress is older than
// blockingCallLimit, the keep-alive stops, one LOG_ERR line names the command, and the watchdog
// restarts the interface.
//
// Only the list of calls lives here, so that the libraries with such calls need neither the
// service manager's protocol nor the application: the notifier, which owns the protocol, looks
// at it.
namespace watchdog
{

// Longest wait fed on a page's behalf. Generous: a network restart or a firmware download by a
// page command takes tens of seconds; nothing a page legitimately waits for takes minutes.
constexpr std::chrono::seconds blockingCallLimit{120};

// Marks a legitimate blocking call for its lifetime; nesting and several threads are fine.
// `what` names it in the log line should it outlive the limit (the command line).
class BlockingCall
{
public:
    explicit BlockingCall(std::string what);
    ~BlockingCall();
    BlockingCall(const BlockingCall &) = delete;
    BlockingCall &operator=(const BlockingCall &) = delete;

private:
    unsigned long id;
};

// True while at least one BlockingCall exists.
bool blockingCallInProgress();

// True while the watchdog is to be fed on the calls' behalf: at least one is in progress and the
// oldest of them is younger than `limit`. The first time a call is seen older than the limit,
// one LOG_ERR line names it. The limit is an argument so that tests need not wait minutes.
bool keepFeedingFor(std::chrono::steady_clock::duration limit = blockingCallLimit);

} // namespace watchdog

#endif
