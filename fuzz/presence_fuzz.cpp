// SPDX-License-Identifier: MIT
// The presence sensor's records over arbitrary bytes. The bridge hands over what one read of the
// device returned (up to 16 bytes); here any length goes in, into a report array of exactly the
// room the function is promised, so that AddressSanitizer sees a report written past it.
//
// Besides that: records are two bytes from the first one, so cutting the stream at any even
// offset (as reads of 16 bytes do) must not change what is reported, and a trailing odd byte
// never reports anything.

#include "presence.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The device hands out at most this many bytes per read.
constexpr std::size_t readSize = 16;

std::vector<PresenceReport> reportsOf(const char *bytes, std::size_t length)
{
    const std::size_t room = length / 2;
    // Never empty, so that even a zero-length array is a heap block of its own.
    std::unique_ptr<PresenceReport[]> reports(new PresenceReport[room > 0 ? room : 1]);
    const std::size_t count = readPresenceRecords(bytes, length, reports.get());
    check(count <= room);
    return std::vector<PresenceReport>(reports.get(), reports.get() + count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy of exactly the input's size: a byte read past it is seen.
    std::unique_ptr<char[]> bytes(new char[size > 0 ? size : 1]);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char(data[i]);

    const std::vector<PresenceReport> whole = reportsOf(bytes.get(), size);

    // Every record beginning with 'a' reports, in order, and the state '0' alone ends a presence.
    std::size_t next = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        if (bytes[i] != 'a')
            continue;
        check(next < whole.size());
        check((whole[next] == PresenceReport::Ended) == (bytes[i + 1] == '0'));
        ++next;
    }
    check(next == whole.size());

    // As the bridge reads it: in pieces of the device's read size.
    std::vector<PresenceReport> pieces;
    for (std::size_t offset = 0; offset < size; offset += readSize) {
        const std::size_t length = size - offset < readSize ? size - offset : readSize;
        const std::vector<PresenceReport> part = reportsOf(bytes.get() + offset, length);
        pieces.insert(pieces.end(), part.begin(), part.end());
    }
    check(pieces == whole);

    if (size % 2 == 1)
        check(reportsOf(bytes.get(), size - 1) == whole);
    return 0;
}
