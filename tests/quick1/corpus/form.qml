// SPDX-License-Identifier: MIT
// A settings form: validated line fields, a scrolling note and a font asked for by name.
import QtQuick 1.1

Rectangle {
    id: page
    width: 640; height: 480
    color: "white"

    property variant labels: [QT_TR_NOOP("Ring volume"), QT_TR_NOOP("Delay")]
    property string doorLabel: QT_TRANSLATE_NOOP("Form", "Door code")
    property string idLabel: QT_TRID_NOOP("form-id")

    function handleSignal(data) {
        volume.text = data
        console.log("form volume " + volume.text + " acceptable " + volume.acceptableInput)
    }

    FontLoader { id: sans; name: "DejaVu Sans" }

    FocusScope {
        id: fields
        x: 20; y: 20; width: 600; height: 220
        focus: true

        Column {
            spacing: 12
            Repeater {
                model: 2
                Text { text: qsTr(page.labels[index]) + ":"; font.family: sans.name; font.pixelSize: 18 }
            }
            Text { text: qsTranslate("Form", page.doorLabel) + " / " + qsTrId("form-id"); font.pixelSize: 18 }
        }

        Column {
            x: 200; spacing: 8
            Rectangle {
                width: 200; height: 30; border.color: "gray"
                TextInput {
                    id: volume
                    anchors.fill: parent; anchors.margins: 4
                    focus: true
                    text: "5"
                    validator: IntValidator { bottom: 0; top: 10 }
                    KeyNavigation.down: delay
                    Keys.onReturnPressed: console.log("volume entered " + text)
                }
            }
            Rectangle {
                width: 200; height: 30; border.color: "gray"
                TextInput {
                    id: delay
                    anchors.fill: parent; anchors.margins: 4
                    text: "1.5"
                    validator: DoubleValidator { bottom: 0; top: 30; decimals: 1 }
                    KeyNavigation.up: volume
                    KeyNavigation.down: code
                }
            }
            Rectangle {
                width: 200; height: 30; border.color: "gray"
                TextInput {
                    id: code
                    anchors.fill: parent; anchors.margins: 4
                    text: "12AB"
                    echoMode: TextInput.Password
                    validator: RegExpValidator { regExp: /[0-9A-F]{4,8}/ }
                }
            }
        }
    }

    Flickable {
        id: noteView
        x: 20; y: 260; width: 600; height: 200
        contentWidth: note.paintedWidth
        contentHeight: note.paintedHeight
        clip: true
        flickableDirection: Flickable.VerticalFlick

        TextEdit {
            id: note
            width: noteView.width
            wrapMode: TextEdit.Wrap
            font.family: sans.name
            font.pixelSize: 16
            text: "Notes for the installer.\nThe door opens for five seconds after a valid code.\n"
                  + "Ring volume is between 0 and 10.\nLong notes scroll.\n\n\n\n\n\nThe end."
            onCursorRectangleChanged: {
                if (noteView.contentY > cursorRectangle.y)
                    noteView.contentY = cursorRectangle.y
            }
        }
    }

    Rectangle {
        anchors { right: parent.right; top: parent.top; margins: 4 }
        width: 10; height: noteView.visibleArea.heightRatio * 100
        color: "#a0a0a0"
    }
}
