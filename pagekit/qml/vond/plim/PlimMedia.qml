// SPDX-License-Identifier: MIT
pragma Singleton
import QtQml 2.0

// Stand-in for the sound service: nothing is played; the sound file, the clicks and the volume
// are kept for the test to read.
QtObject {
    property string clickSound: ""
    property int clicks: 0
    // The last volume taken (-1: never set); texts other than "0" to "10" are refused.
    property int volume: -1

    function setClickSound(filename: string) {
        PlimStandIns.record("PlimMedia", "setClickSound", arguments)
        clickSound = filename
    }
    function playClickSound() {
        PlimStandIns.record("PlimMedia", "playClickSound", arguments)
        clicks = clicks + 1
    }
    function setSpeakerVolume(level: string) {
        PlimStandIns.record("PlimMedia", "setSpeakerVolume", arguments)
        var text = "" + level
        if (!/^[0-9]+$/.test(text) || parseInt(text, 10) > 10)
            return
        volume = parseInt(text, 10)
        PlimStandIns.phoneReceives("spkvol " + volume)
    }
}
