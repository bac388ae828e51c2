// SPDX-License-Identifier: MIT
#include "blocking_call.h"

#include <atomic>

namespace watchdog
{

namespace
{

std::atomic<int> inProgress{0};

} // namespace

BlockingCall::BlockingCall()
{
    ++inProgress;
}

BlockingCall::~BlockingCall()
{
    --inProgress;
}

bool blockingCallInProgress()
{
    return inProgress.load() > 0;
}

} // namespace watchdog
