// SPDX-License-Identifier: MIT
#ifndef DORIX_PRESENCE_H
#define DORIX_PRESENCE_H

#include <cstddef>

// What one record of the presence sensor reports.
enum class PresenceReport {
    Ended,
    Began,
};

// The records in the bytes of one read of "/dev/flexio/input": two bytes each, walked from the
// first byte, 'a' and then the state ('0' when the presence has ended, any other byte when it
// has begun). A record with another first byte carries nothing, and a trailing single byte is no
// record. Writes the reports in their order into `reports`, which has room for `length / 2`, and
// returns how many it wrote. Kept apart from the device read so that it can be checked on any
// bytes.
inline std::size_t readPresenceRecords(const char *bytes, std::size_t length,
                                       PresenceReport *reports)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        if (bytes[i] != 'a')
            continue;
        reports[count++] = bytes[i + 1] == '0' ? PresenceReport::Ended : PresenceReport::Began;
    }
    return count;
}

#endif
