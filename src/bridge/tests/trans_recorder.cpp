#include "trans_recorder.h"

#include "trans.h"

#include <QMutex>
#include <QMutexLocker>

namespace
{

QMutex lock;
QStringList events;

} // namespace

namespace record
{

void add(const QString &event)
{
    QMutexLocker guard(&lock);
    events << event;
}

QStringList take()
{
    QMutexLocker guard(&lock);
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
