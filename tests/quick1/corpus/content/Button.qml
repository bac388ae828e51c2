// SPDX-License-Identifier: MIT
import QtQuick 1.0

BorderImage {
    id: button
    property alias operation: label.text
    property color color: "#505050"

    width: 144; height: 64
    source: "images/button.png"
    border { left: 8; top: 8; right: 8; bottom: 8 }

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
