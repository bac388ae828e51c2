#ifndef DORIX_TRANS_H
#define DORIX_TRANS_H

// Display-layer patterns of the attribute window "/dev/fb/2" and the black video layer.
// Every call opens, configures, writes and closes the device itself; calls from the main,
// splash and bridge threads are serialised inside the module.

int setOsdTransparency(int value, int mode);
int trans_fullvideo();
int trans_off();
int trans_video();
int handle_trans_cmd(int n);
void clear_fb();

#endif
