// SPDX-License-Identifier: MIT
#ifndef DORIX_TOUCH_CONFIG_H
#define DORIX_TOUCH_CONFIG_H

#include <QByteArray>
#include <QString>

// What tslib will be asked to read, and the checks made before it reads it: tslib crashes on a
// few malformed files (a pointercal whose divisor is 0, a ts.conf line with an unknown keyword),
// so the process looks at them first and keeps touch off instead.
namespace touch
{

struct Paths {
    QByteArray device;
    QByteArray config;
    QByteArray calibration;
};

// tslib's own variables override the device's paths, as tslib documents them.
Paths pathsFromEnvironment();

// Empty when tslib can load the ts.conf text; otherwise what is wrong with it.
QString configProblem(const QByteArray &text);

// True when the configuration loads tslib's `linear` filter, the one that reads the calibration.
bool configUsesCalibration(const QByteArray &text);

// A pointercal as ts_calibrate writes it: seven integers a0..a6 with a6 not 0, then optionally the
// screen's width and height and a rotation.
bool calibrationValid(const QByteArray &text);

} // namespace touch

#endif
