// SPDX-License-Identifier: MIT
// QtQuick 2 port: Qt 6 resolves the source of a component's root object against the file that
// uses the component, so the image sits in an Item of this file, whose URL it then resolves by.
import QtQuick 2.0

Item {
    width: quit.width; height: quit.height
    Image {
        id: quit
        source: "quit.png"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: console.log("quit pressed")
    }
}
