// SPDX-License-Identifier: MIT
#include "trans_recorder.h"

#include <mutex>

namespace
{

// A std::mutex rather than QMutex: ThreadSanitizer follows it.
std::mutex lock;
// The one shared record: add() appends to it and take() empties it, both only while holding lock.
QStringList events;

} // namespace

namespace record
{

void add(const QString &event)
{
    std::lock_guard<std::mutex> guard(lock);
    events << event;
}

QStringList take()
{
    std::lock_guard<std::mutex> guard(lock);
    QStringList all;
    // Swapping under the lock hands every event to exactly one take() and leaves the record empty
    // for the next batch.
    all.swap(events);
    return all;
}

} // namespace record

void recordLayers(LayerSwitch layers)
{
    // Each switch is recorded, including None, which is logged as "no switch".
    switch (layers) {
    case LayerSwitch::FullVideo:
        record::add(QStringLiteral("trans_fullvideo"));
        break;
    case LayerSwitch::Video:
        record::add(QStringLiteral("trans_video"));
        break;
    case LayerSwitch::Off:
        record::add(QStringLiteral("trans_off"));
        break;
    case LayerSwitch::None:
        record::add(QStringLiteral("no switch"));
        break;
    }
}
