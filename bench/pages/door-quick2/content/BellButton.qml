// SPDX-License-Identifier: MIT
import QtQuick 2.0

Rectangle {
    id: button
    signal rung(string who)
    property alias icon: image.source

    width: 200; height: 200; radius: 20
    color: area.pressed ? "#406080" : "#305070"

    Image { id: image; anchors.centerIn: parent }
    MouseArea { id: area; anchors.fill: parent; onClicked: button.rung("door") }
}
