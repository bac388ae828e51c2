// SPDX-License-Identifier: MIT
#include "pointer_tracker.h"

namespace touch
{

std::optional<PointerStep> PointerTracker::feed(const Sample &sample)
{
    const qint64 time = stepTime(sample.timeMs);
    if (sample.pressure > 0) {
        if (!down) {
            down = true;
            last = sample.position;
            return PointerStep{PointerStep::Press, last, time};
        }
        if (sample.position == last)
            return std::nullopt;
        last = sample.position;
        return PointerStep{PointerStep::Move, last, time};
    }
    if (!down)
        return std::nullopt;
    down = false;
    // Controllers disagree on where a lift is reported (some send 0,0); the finger left from
    // where it was last seen.
    return PointerStep{PointerStep::Release, last, time};
}

std::optional<PointerStep> PointerTracker::lift()
{
    if (!down)
        return std::nullopt;
    down = false;
    return PointerStep{PointerStep::Release, last, lastStepTimeMs};
}

qint64 PointerTracker::stepTime(qint64 sampleTimeMs)
{
    if (!started) {
        started = true;
        firstTimeMs = sampleTimeMs;
    }
    // Sample times come from a monotonic clock; a step back is still never passed on.
    const qint64 time = sampleTimeMs - firstTimeMs + 1;
    if (time > lastStepTimeMs)
        lastStepTimeMs = time;
    return lastStepTimeMs;
}

} // namespace touch
