// SPDX-License-Identifier: MIT
import QtQuick 2.0
import QtTest 1.0
import vond.plim 1.0

// The sound stand-in takes the volume texts the device takes, and only those: the device reads
// the text with QString::toInt (base 10) and keeps 0 to 10.
TestCase {
    name: "StandInMedia"

    function init() {
        PlimStandIns.reset()
    }

    function test_volume_text_data() {
        return [
            { tag: "plain", text: "7", taken: 7 },
            { tag: "lowest", text: "0", taken: 0 },
            { tag: "highest", text: "10", taken: 10 },
            { tag: "leading blank", text: " 5", taken: 5 },
            { tag: "trailing blank", text: "5 ", taken: 5 },
            { tag: "tab and newline", text: "\t5\n", taken: 5 },
            { tag: "plus sign", text: "+5", taken: 5 },
            { tag: "signed, blanks around", text: " +5 ", taken: 5 },
            { tag: "leading zeros", text: "0010", taken: 10 },
            { tag: "minus zero", text: "-0", taken: 0 },
            { tag: "empty", text: "", taken: -1 },
            { tag: "blank only", text: " ", taken: -1 },
            { tag: "too high", text: "11", taken: -1 },
            { tag: "negative", text: "-1", taken: -1 },
            { tag: "fraction", text: "5.0", taken: -1 },
            { tag: "blank inside", text: "1 0", taken: -1 },
            { tag: "blank after sign", text: "+ 5", taken: -1 },
            { tag: "two signs", text: "+-5", taken: -1 },
            { tag: "hexadecimal", text: "0x5", taken: -1 },
            { tag: "word", text: "five", taken: -1 },
        ]
    }
    function test_volume_text(row) {
        PlimMedia.setSpeakerVolume(row.text)
        compare(PlimMedia.volume, row.taken)
        compare(PlimStandIns.phoneMessages, row.taken < 0 ? [] : ["spkvol " + row.taken])
        compare(PlimStandIns.callsTo("setSpeakerVolume"), [[row.text]])
    }
}
