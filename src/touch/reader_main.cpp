// SPDX-License-Identifier: MIT
// dorix-touch: the touch controller's reader, a program of its own beside the interface's binary.
// It links tslib and the C library only, so that the device starts it, at start-up and after
// each reader that noise ended, for a small part of what the interface's binary would cost.

#include "touch_reader.h"

int main(int argc, char *argv[])
{
    return touch::runReader(argc, argv);
}
