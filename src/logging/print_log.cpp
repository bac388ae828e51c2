// SPDX-License-Identifier: MIT
#include "print_log.h"

#include <cstdarg>
#include <cstring>
#include <syslog.h>

namespace logging
{

// Prints first, then formats the same arguments a second time for syslog.
void printAndLog(FILE *stream, int priority, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // The copy is needed because vfprintf consumes args, and a va_list can be walked only once.
    va_copy(copy, args);
    std::vfprintf(stream, format, args);
    va_end(args);

    char line[1024];
    const int length = std::vsnprintf(line, sizeof line, format, copy);
    va_end(copy);
    if (length < 0)
        return;
    // strlen, not length, is used here because a truncated result stops at the buffer's 1023
    // characters.
    size_t end = std::strlen(line);
    while (end > 0 && line[end - 1] == '\n')
        line[--end] = '\0';
    syslog(priority, "%s", line);
}

} // namespace logging
