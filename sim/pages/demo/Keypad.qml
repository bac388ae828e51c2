// SPDX-License-Identifier: MIT
import QtQuick 2.0

// On-screen letter keys: a door station has no keyboard. Edits the text of `target`.
Column {
    id: keypad
    property TextInput target
    signal done()

    spacing: 4

    function type(key) {
        if (key === "←")
            target.text = target.text.slice(0, -1)
        else if (key === "␣")
            target.text += " "
        else
            target.text += key
    }

    Grid {
        columns: 7; spacing: 4
        Repeater {
            model: "ABCDEFGHIJKLMNOPQRSTUVWXYZ␣←".split("")
            DemoButton {
                required property string modelData
                width: 44; height: 40
                text: modelData
            }
            onItemAdded: function(index, item) {
                item.clicked.connect(function() { keypad.type(item.text) })
            }
        }
    }
    Row {
        spacing: 4
        DemoButton { width: 164; height: 40; text: "Clear"; onClicked: keypad.target.text = "" }
        DemoButton { width: 164; height: 40; text: "Done"; onClicked: keypad.done() }
    }
}
