// SPDX-License-Identifier: MIT
#ifndef DORIX_PHONE_QUEUE_H
#define DORIX_PHONE_QUEUE_H

// The process reaches the device maker's command-queue library through this header only.
#include <wexo/wexo.h>

// Destinations of the commands this process sends, by the library's numbers.
enum PhoneQueue {
    PHONE_QUEUE = 0,     // the main phone process
    INTERFACE_QUEUE = 4, // this process's own queue, read by the bridge
    SNAPSHOT_QUEUE = 5,  // the receiver of "snapshot pres"
};

// The interface queue is created by this process's bridge, so it is the one name the process
// itself must know; the library maps every number to its queue.
constexpr const char *interfaceQueueName = "/DorixCmdQ";

#endif
