// SPDX-License-Identifier: MIT
import QtQuick 1.0

Rectangle {
    id: panel
    width: 300; height: 200
    color: "#f0e68c"
    border.color: "#8b4513"
    property string title: ""
    signal activated(string how)

    Text { x: 10; y: 10; text: panel.title; font.pixelSize: 20 }
    MouseArea { anchors.fill: parent; onClicked: panel.activated("tap at " + mouse.x) }
}
