// SPDX-License-Identifier: MIT
// A carousel of coloured cards on a path: large and opaque in front, small and faded behind.
import Qt 4.7

Rectangle {
    id: page
    width: 640; height: 480
    color: "#102030"

    function handleSignal(data) {
        if (data === "next") view.incrementCurrentIndex()
        else view.decrementCurrentIndex()
        console.log("carousel current " + view.currentIndex)
    }

    ListModel {
        id: cards
        ListElement { tint: "#e63946"; title: "One" }
        ListElement { tint: "#f1faee"; title: "Two" }
        ListElement { tint: "#a8dadc"; title: "Three" }
        ListElement { tint: "#457b9d"; title: "Four" }
        ListElement { tint: "#ffb703"; title: "Five" }
        ListElement { tint: "#8ecae6"; title: "Six" }
    }

    Component {
        id: card
        Rectangle {
            width: 120; height: 160
            radius: 10
            color: tint
            scale: PathView.cardScale
            opacity: PathView.cardOpacity
            z: PathView.cardZ
            border.color: PathView.isCurrentItem ? "white" : "transparent"
            border.width: 3
            Text { anchors.centerIn: parent; text: title; font.pixelSize: 22 }
            MouseArea { anchors.fill: parent; onClicked: view.currentIndex = index }
        }
    }

    PathView {
        id: view
        anchors.fill: parent
        model: cards
        delegate: card
        preferredHighlightBegin: 0.5
        preferredHighlightEnd: 0.5
        path: Path {
            startX: 320; startY: 360
            PathAttribute { name: "cardScale"; value: 1.0 }
            PathAttribute { name: "cardOpacity"; value: 1.0 }
            PathAttribute { name: "cardZ"; value: 10 }
            PathQuad { x: 600; y: 220; controlX: 600; controlY: 360 }
            PathPercent { value: 0.3 }
            PathAttribute { name: "cardScale"; value: 0.6 }
            PathAttribute { name: "cardOpacity"; value: 0.6 }
            PathAttribute { name: "cardZ"; value: 1 }
            PathCubic { x: 40; y: 220; control1X: 500; control1Y: 60; control2X: 140; control2Y: 60 }
            PathPercent { value: 0.7 }
            PathAttribute { name: "cardScale"; value: 0.6 }
            PathAttribute { name: "cardOpacity"; value: 0.6 }
            PathAttribute { name: "cardZ"; value: 1 }
            PathLine { x: 320; y: 360 }
        }
    }
}
