// SPDX-License-Identifier: MIT
#ifndef DORIX_DEVICE_ACCESS_H
#define DORIX_DEVICE_ACCESS_H

// Whether a page service acts on the device. The running interface uses Real; a page check uses
// None, so that a page's calls are accepted with their real signatures and answered from what
// can be read, while nothing is changed: no backlight, mixer, sound, shell command, log line or
// queue message.
enum class DeviceAccess {
    Real,
    None,
};

#endif
