// SPDX-License-Identifier: MIT
#ifndef DORIX_TOUCH_PATHS_H
#define DORIX_TOUCH_PATHS_H

#include <cstdlib>

// Where tslib reads: its own variables override the device's paths, as tslib documents them.
// Free of Qt, for the reader program, which links nothing but tslib.
namespace touch
{

inline const char *fromEnvironment(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    return value && *value ? value : fallback;
}

inline const char *devicePath()
{
    return fromEnvironment("TSLIB_TSDEVICE", "/dev/ttyS1");
}

inline const char *configPath()
{
    return fromEnvironment("TSLIB_CONFFILE", "/etc/ts.conf");
}

inline const char *calibrationPath()
{
    return fromEnvironment("TSLIB_CALIBFILE", "/etc/pointercal");
}

} // namespace touch

#endif
