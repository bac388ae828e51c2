/*
 * Each function returns 0 without touching any device; the pattern functions pass
 * setOsdTransparency a value and mode.
 */
#include "trans.h"

// Placeholder until the display layer lands.
int setOsdTransparency(int, int) { return 0; }
int trans_fullvideo() { return setOsdTransparency(0x00, 0); }
int trans_off() { return setOsdTransparency(0x77, 0); }
int trans_video() { return setOsdTransparency(0x00, 2); }
int handle_trans_cmd(int) { return 0; }
void clear_fb() {}
