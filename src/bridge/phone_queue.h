#ifndef DORIX_PHONE_QUEUE_H
#define DORIX_PHONE_QUEUE_H

// The process reaches the device maker's command-queue library through this header only.
#include <wexo/wexo.h>

enum PhoneQueue {
    PHONE_QUEUE = 0,     // the main phone process
    INTERFACE_QUEUE = 4, // this process's own "/DorixCmdQ", read by the bridge
    SNAPSHOT_QUEUE = 5,  // the receiver of "snapshot pres"
};

#endif
