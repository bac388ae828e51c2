// SPDX-License-Identifier: MIT
#ifndef DORIX_COMMAND_H
#define DORIX_COMMAND_H

#include <QString>

#include <cstddef>
#include <optional>

// What the display layers are switched to in answer to a command.
enum class LayerSwitch {
    None,
    FullVideo, // the whole screen shows the video layer
    Video,     // video under the interface's window
    Off,       // the interface alone
};

// Everything one command of the phone process asks for, in the order the bridge carries it out:
// the configuration reloaded, the text handed to the page, the layers switched.
struct CommandAction {
    bool reloadConfig = false;
    std::optional<QString> pageText;
    LayerSwitch layers = LayerSwitch::None;

    bool operator==(const CommandAction &other) const
    {
        return reloadConfig == other.reloadConfig && pageText == other.pageText &&
               layers == other.layers;
    }
};

// Reads one command by the byte positions of its words, over exactly `length` bytes (a word cut
// by the end of the text does not match). Video mode 1 lets calls switch the layers; the hangup
// mode chooses between the full-screen and the windowed video.
CommandAction interpretCommand(const char *command, std::size_t length, int videoMode,
                               int hangupMode);

#endif
