// SPDX-License-Identifier: MIT
#include "command.h"

#include <cstring>

namespace
{

// Matches `word` at byte `pos` only when all its bytes fit within `length`. For example, "call
// sta" is 8 bytes, so "start" at 5 would need 10 and fails.
bool wordAt(const char *text, std::size_t length, std::size_t pos, const char *word)
{
    const std::size_t n = std::strlen(word);
    // The length test runs first, so memcmp never reads past the command's end.
    return pos + n <= length && std::memcmp(text + pos, word, n) == 0;
}

CommandAction pageText(const char *text)
{
    CommandAction action;
    action.pageText = QString::fromLatin1(text);
    return action;
}

CommandAction videoStarted(int videoMode, int hangupMode)
{
    CommandAction action = pageText("video start");
    // Only video mode 1 switches layers. Hangup mode 0 gives the full-screen video, and any other
    // value, such as 7, gives the windowed one.
    if (videoMode == 1)
        action.layers = hangupMode == 0 ? LayerSwitch::FullVideo : LayerSwitch::Video;
    return action;
}

CommandAction videoStopped(int videoMode)
{
    CommandAction action = pageText("video stop");
    if (videoMode == 1)
        action.layers = LayerSwitch::Off;
    return action;
}

// "trans" and one digit at byte 6; only 0 and 1 act, and what follows the digit is not read.
CommandAction layersAsked(const char *command, std::size_t length, int videoMode, int hangupMode)
{
    CommandAction action;
    // Byte 6 holds the digit, so "trans" or "trans " (under 7 bytes) changes nothing.
    if (length < 7 || videoMode != 1)
        return action;
    // The hangup mode maps the other way round from a video start here: 0 gives the windowed
    // video.
    if (command[6] == '0')
        action.layers = hangupMode == 0 ? LayerSwitch::Video : LayerSwitch::FullVideo;
    else if (command[6] == '1')
        action.layers = LayerSwitch::Off;
    return action;
}

// Whatever follows "qml" and one separator byte goes to the page as it is.
CommandAction forPage(const char *command, std::size_t length)
{
    const char *rest = command + 4;
    // Byte 3 is the separator and is skipped unread. For "qml" or "qml " the rest is empty, so the
    // page gets an empty text.
    const std::size_t restLength = length > 4 ? length - 4 : 0;
    CommandAction action;
    // The page reads the new configuration as soon as it sees "page refresh".
    action.reloadConfig = wordAt(rest, restLength, 0, "page refresh");
    action.pageText = QString::fromLatin1(rest, int(restLength));
    return action;
}

} // namespace

// Words are checked at fixed offsets ("call" then 5, "media" then 6 and 12) and separators are
// never read, so "callXstart" reads as "call start".
CommandAction interpretCommand(const char *command, std::size_t length, int videoMode,
                               int hangupMode)
{
    if (wordAt(command, length, 0, "call")) {
        if (wordAt(command, length, 5, "start"))
            return pageText("call start");
        if (wordAt(command, length, 5, "stop"))
            return pageText("call stop");
        if (wordAt(command, length, 5, "connect"))
            return pageText("call connect");
        // A "call" with an unknown or missing second word yields an action asking for nothing.
        return {};
    }
    if (wordAt(command, length, 0, "media")) {
        if (!wordAt(command, length, 6, "video"))
            return {};
        if (wordAt(command, length, 12, "start"))
            return videoStarted(videoMode, hangupMode);
        if (wordAt(command, length, 12, "stop"))
            return videoStopped(videoMode);
        return {};
    }
    if (wordAt(command, length, 0, "trans"))
        return layersAsked(command, length, videoMode, hangupMode);
    // Trailing bytes are allowed, so "config reload now" also reloads; no text goes to the page.
    if (wordAt(command, length, 0, "config reload")) {
        CommandAction action;
        action.reloadConfig = true;
        return action;
    }
    if (wordAt(command, length, 0, "qml"))
        return forPage(command, length);
    // Anything else, an empty command included, asks for nothing.
    return {};
}
