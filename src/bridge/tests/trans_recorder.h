#ifndef DORIX_BRIDGE_TESTS_TRANS_RECORDER_H
#define DORIX_BRIDGE_TESTS_TRANS_RECORDER_H

#include <QString>
#include <QStringList>

// The bridge's tests link these display-layer functions in place of the real ones: each call is
// written, with the bridge's signals, into one ordered record shared across threads.
namespace record
{

void add(const QString &event);
// Everything recorded since the last take.
QStringList take();

} // namespace record

#endif
