// SPDX-License-Identifier: MIT
#ifndef DORIX_POINTER_TRACKER_H
#define DORIX_POINTER_TRACKER_H

#include <QPoint>
#include <QtGlobal>

#include <optional>

namespace touch
{

// One calibrated sample of the controller, in screen coordinates; pressure 0 means lifted.
struct Sample {
    QPoint position;
    unsigned pressure = 0;
    // When the sample was read, in milliseconds of a monotonic clock.
    qint64 timeMs = 0;
};

struct PointerStep {
    enum Kind { Press, Move, Release };
    Kind kind = Press;
    QPoint position;
    // Milliseconds since the first sample, never going back and never 0 (Qt reads 0 as "no
    // time"): Flickable works out a flick's speed from these.
    qint64 timeMs = 1;

    bool operator==(const PointerStep &other) const
    {
        return kind == other.kind && position == other.position && timeMs == other.timeMs;
    }
};

// Turns the controller's stream of samples into what a mouse-driven page expects: a press when
// the finger lands, a move whenever it stays down at another place, a release when it lifts.
class PointerTracker
{
public:
    std::optional<PointerStep> feed(const Sample &sample);
    // A release at the last place, for a finger still down when the controller goes away.
    std::optional<PointerStep> lift();
    bool pressed() const { return down; }

private:
    qint64 stepTime(qint64 sampleTimeMs);

    bool down = false;
    QPoint last;
    bool started = false;
    qint64 firstTimeMs = 0;
    qint64 lastStepTimeMs = 1;
};

} // namespace touch

#endif
