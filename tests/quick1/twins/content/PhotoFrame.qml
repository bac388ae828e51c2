// SPDX-License-Identifier: MIT
import QtQuick 2.0

Item {
    id: frame
    width: 190; height: 180
    // The page hands over an absolute URL (Qt.resolvedUrl): a relative one would be resolved
    // beside this file in Qt 6.
    property alias image: img.source
    property alias caption: caption.text
    signal clicked

    Rectangle {
        anchors.fill: parent
        anchors.margins: 4
        color: "#f5f5f5"
        border.color: "#404040"
        Image {
            id: img
            x: 10; y: 10; width: 150; height: 130
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
        Text {
            id: caption
            anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 6 }
            font.pixelSize: 14
        }
    }
    MouseArea { anchors.fill: parent; onClicked: frame.clicked() }
}
