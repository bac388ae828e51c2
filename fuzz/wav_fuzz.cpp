// SPDX-License-Identifier: MIT
// The click sound's WAV chunk walk and sample reader over arbitrary bytes, read through a memory
// stream. Besides what the sanitizers catch, the sound read may never hold more samples than the
// input has bytes for, whatever length the file declares.

#include "qml_media.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    FILE *file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!file)
        return 0;
    QmlMedia service;
    int length = -1;
    if (service.wave_parse_header(file, &length) == 0) {
        if (length < 0)
            std::abort();
        std::vector<int16_t> samples;
        const int result = read_samples(file, length, &samples);
        if (result != 0 && !samples.empty())
            std::abort();
        if (samples.size() > size / 2 || samples.size() > size_t(length) / 2 ||
            samples.size() > max_click_samples)
            std::abort();
    }
    std::fclose(file);
    return 0;
}
