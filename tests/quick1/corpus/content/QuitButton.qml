// SPDX-License-Identifier: MIT
// The component's root is the image itself; its file lies beside this component.
import QtQuick 1.0

Image {
    source: "quit.png"
    MouseArea {
        anchors.fill: parent
        onClicked: console.log("quit pressed")
    }
}
