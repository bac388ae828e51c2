// SPDX-License-Identifier: MIT
#ifndef DORIX_TOUCH_READER_H
#define DORIX_TOUCH_READER_H

#include <cstdint>

// The controller is read through tslib in a process of its own, the program dorix-touch (or the
// interface's binary started again) with readerArgument: a raw module that overruns its buffer on
// line noise, aborts or hangs then takes only that process down, and the interface starts a new
// one.
namespace touch
{

// The first argument that starts the binary as the reader; the second is the interface's pid.
constexpr char readerArgument[] = "--touch-reader";
// The reader's end of the socket pair to the interface.
constexpr int readerChannel = 3;

// One message from the reader. Failures may be followed by a cause in text, in the same
// message; the socket keeps message boundaries.
struct ReaderRecord {
    enum Kind : int32_t {
        // x, y, pressure of one calibrated sample, time in microseconds of CLOCK_MONOTONIC taken
        // as the sample was read.
        Sample = 1,
        // Configured and read once: the line is being read.
        Ready,
        // The set-up or the line failed; error is the errno, 0 where the text says it all.
        OpenFailed,
        ConfigFailed,
        HungUp,
        ReadFailed,
        // error bytes taken off the line since the last sample, and no sample from them.
        Stuck,
    };
    int32_t kind = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t pressure = 0;
    int64_t timeUs = 0;
    int32_t error = 0;
    int32_t reserved = 0;
};

// Longest cause text after a failure record.
constexpr int readerTextLimit = 240;

// The reader's main: returns the process's exit status.
int runReader(int argc, char **argv);

} // namespace touch

#endif
