// SPDX-License-Identifier: MIT
#ifndef DORIX_PRINT_LOG_H
#define DORIX_PRINT_LOG_H

#include <cstdio>

namespace logging
{

// printf to `stream`, exactly as before, and the same line to syslog at `priority` (its final
// newline dropped; a line longer than the log takes is cut there, never past its buffer). The
// stream stays where each part of the process writes it; syslog is where an image without a
// console (stdout and stderr on /dev/null) still keeps it.
void printAndLog(FILE *stream, int priority, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

} // namespace logging

#endif
