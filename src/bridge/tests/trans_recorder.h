// SPDX-License-Identifier: MIT
#ifndef DORIX_BRIDGE_TESTS_TRANS_RECORDER_H
#define DORIX_BRIDGE_TESTS_TRANS_RECORDER_H

#include "command.h"

#include <QString>
#include <QStringList>

// The bridge's tests switch the display layers through recordLayers(): each switch is written,
// with the bridge's signals, into one ordered record shared across threads.
namespace record
{

void add(const QString &event);
// Everything recorded since the last take.
QStringList take();

} // namespace record

// Records the switch under the name of the display function the process would call.
void recordLayers(LayerSwitch layers);

#endif
