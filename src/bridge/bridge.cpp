#include "bridge.h"

#include "phone_queue.h"

// Placeholder until the bridge lands.
Bridge::Bridge() : QThread(nullptr) {}
int Bridge::init() { return 0; }
void Bridge::setVideoMode(int mode) { videoMode = mode; }
void Bridge::setHangupMode(int mode) { hangupMode = mode; }
void Bridge::stop() { wexo_cmd_send(INTERFACE_QUEUE, "quit"); }
void Bridge::release() {}
void Bridge::run() { exec(); }
void Bridge::processCmd() {}
void Bridge::processIO() {}
