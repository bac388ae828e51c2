// SPDX-License-Identifier: MIT
// The bridge's interpretation of one command over arbitrary bytes of any length (the queue
// delivers at most 64; the interpretation must hold for whatever length it is handed). The bytes
// are handed over in a block of exactly their size, without a terminator, so that a byte read
// past the command is seen.
//
// Each command is interpreted in the four combinations of video and hangup mode that differ.
// Checked besides the sanitizers:
// - the page text and the reload are the same in every mode;
// - the text is one of the fixed ones, or for "qml" the bytes from the fifth on as Latin-1;
// - a command that begins with none of the command words gives nothing at all;
// - the layers switch only in video mode 1, and only for "media" and "trans";
// - the command's bytes are left as they were.

#include "command.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

void check(bool condition)
{
    if (!condition)
        std::abort();
}

const char *const fixedTexts[] = {"call start", "call stop", "call connect", "video start",
                                  "video stop"};

bool startsWith(const char *bytes, size_t size, const char *word)
{
    const size_t n = std::strlen(word);
    return size >= n && std::memcmp(bytes, word, n) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::unique_ptr<char[]> command(new char[size > 0 ? size : 1]);
    std::memcpy(command.get(), data, size);
    const char *const bytes = command.get();

    const CommandAction first = interpretCommand(bytes, size, 0, 0);
    check(first.layers == LayerSwitch::None);
    for (int videoMode = 0; videoMode < 2; ++videoMode) {
        for (int hangupMode = 0; hangupMode < 2; ++hangupMode) {
            const CommandAction action = interpretCommand(bytes, size, videoMode, hangupMode);
            check(action.pageText == first.pageText);
            check(action.reloadConfig == first.reloadConfig);
            if (action.layers != LayerSwitch::None)
                check(videoMode == 1 &&
                      (startsWith(bytes, size, "media") || startsWith(bytes, size, "trans")));
        }
    }
    check(std::memcmp(bytes, data, size) == 0);

    if (first.pageText) {
        const QString &text = *first.pageText;
        if (startsWith(bytes, size, "qml")) {
            check(text ==
                  QString::fromLatin1(bytes + (size > 4 ? 4 : size), int(size > 4 ? size - 4 : 0)));
        } else {
            bool fixed = false;
            for (const char *known : fixedTexts)
                fixed = fixed || text == QLatin1String(known);
            check(fixed);
        }
    }
    if (!startsWith(bytes, size, "call") && !startsWith(bytes, size, "media") &&
        !startsWith(bytes, size, "qml") && !startsWith(bytes, size, "trans") &&
        !startsWith(bytes, size, "config reload"))
        check(first == CommandAction{});
    return 0;
}
