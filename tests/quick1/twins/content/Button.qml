// SPDX-License-Identifier: MIT
// QtQuick 2 port: the frame image is a child, not the root, so that Qt 6 resolves its source
// beside this file rather than beside the page that uses the button.
import QtQuick 2.0

Item {
    id: button
    property alias operation: label.text
    property color color: "#505050"

    width: 144; height: 64

    BorderImage {
        anchors.fill: parent
        source: "images/button.png"
        border { left: 8; top: 8; right: 8; bottom: 8 }
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 4
        radius: 4
        color: mouse.pressed ? Qt.lighter(button.color) : button.color
    }

    Text {
        id: label
        anchors.centerIn: parent
        font.pixelSize: 28
        font.bold: true
        color: "white"
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        onClicked: window.doOp(operation)
    }
}
