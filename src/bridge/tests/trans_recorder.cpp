#include "trans_recorder.h"

#include "trans.h"

#include <mutex>

namespace
{

// A std::mutex rather than QMutex: ThreadSanitizer follows it.
std::mutex lock;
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
    all.swap(events);
    return all;
}

} // namespace record

int trans_fullvideo()
{
    record::add(QStringLiteral("trans_fullvideo"));
    return 0;
}

int trans_video()
{
    record::add(QStringLiteral("trans_video"));
    return 0;
}

int trans_off()
{
    record::add(QStringLiteral("trans_off"));
    return 0;
}
