// SPDX-License-Identifier: MIT
import QtQuick 2.0
import vond.plim 1.0

// A touch button that clicks when pressed.
Rectangle {
    id: button
    property alias text: label.text
    property bool active: false
    signal clicked()

    width: 128; height: 48; radius: 8
    color: mouse.pressed ? "#4a90d9" : (active ? "#2f6db0" : "#2b3440")
    border.color: active ? "#8cc4ff" : "#45515f"

    Text {
        id: label
        anchors.centerIn: parent
        color: "white"
        font.pixelSize: 17
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        onPressed: PlimMedia.playClickSound()
        onClicked: button.clicked()
    }
}
