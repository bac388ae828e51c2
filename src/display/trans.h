// SPDX-License-Identifier: MIT
#ifndef DORIX_TRANS_H
#define DORIX_TRANS_H

// Display-layer patterns of the attribute window "/dev/fb/2" and the black video layer.
// Every call opens, configures, writes and closes the device itself; calls from the main,
// splash and bridge threads are serialised inside the module, so that two patterns never
// mix in the window.

// Writes the pattern `mode` into the attribute window; `value` (low 8 bits) fills the window
// in modes 0 and 2. Modes 3 and 4 write the centre rectangle only; any other mode configures
// the window and writes nothing. Returns 0, or -1 after a message on standard error.
int setOsdTransparency(int value, int mode);

// The whole screen shows the video layer.
int trans_fullvideo();
// The whole screen shows the user interface.
int trans_off();
// Video, with the user interface opaque in the bottom-right corner rectangle.
int trans_video();
// How many patterns have been requested of the window so far, failed ones included.
unsigned long layerSwitchCount();
// trans_off, unless a pattern has been requested since layerSwitchCount() returned `seen`: then
// nothing is touched and 1 is returned. The test and the switch are one step, so a request from
// another thread comes either before (and wins) or after (and is shown).
int trans_off_unless_switched_since(unsigned long seen);
// 0: trans_video, 1: trans_off, 2: blended at level 5 with the opaque corner. Any other
// number touches no device and returns -1.
// Kept for the device's own tools, which switch by number; nothing in this process calls it.
int handle_trans_cmd(int n);

// Paints one 640 x 480 UYVY frame of black into the video layer "/dev/fb/3".
// Kept for the device's own tools; nothing in this process calls it.
void clear_fb();

#endif
