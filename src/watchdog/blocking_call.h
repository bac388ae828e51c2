// SPDX-License-Identifier: MIT
#ifndef DORIX_BLOCKING_CALL_H
#define DORIX_BLOCKING_CALL_H

// The GUI thread blocks on purpose in a few calls that wait for another process (a page's shell
// command, the mixer): the page relies on their order. While such a call is in progress the
// thread is waiting, not stuck, and the service manager's watchdog is fed on its behalf; an event
// loop that stops for any other reason (a page looping for ever) still starves the watchdog.
//
// Only a counter lives here, so that the libraries with such calls need neither the service
// manager's protocol nor the application: the notifier, which owns the protocol, looks at it.
namespace watchdog
{

// Marks a legitimate blocking call for its lifetime; nesting and several threads are fine.
class BlockingCall
{
public:
    BlockingCall();
    ~BlockingCall();
    BlockingCall(const BlockingCall &) = delete;
    BlockingCall &operator=(const BlockingCall &) = delete;
};

// True while at least one BlockingCall exists.
bool blockingCallInProgress();

} // namespace watchdog

#endif
