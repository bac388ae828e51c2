// SPDX-License-Identifier: MIT
pragma Singleton
import QtQml 2.0

// Stand-in for the sound service: nothing is played; the sound file, the clicks and the volume
// are kept for the test to read.
QtObject {
    property string clickSound: ""
    property int clicks: 0
    // The last volume taken (-1: never set); texts the device refuses leave it.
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
        // The device reads the text as QString::toInt does: a decimal number with an optional
        // sign and ASCII white space around it (Qt 5's also takes other Unicode blanks there);
        // 0 to 10 are taken.
        var text = "" + level
        if (!/^[ \t\n\v\f\r]*[+-]?[0-9]+[ \t\n\v\f\r]*$/.test(text))
            return
        var taken = parseInt(text, 10)
        if (taken < 0 || taken > 10)
            return
        volume = taken
        PlimStandIns.phoneReceives("spkvol " + volume)
    }
}
