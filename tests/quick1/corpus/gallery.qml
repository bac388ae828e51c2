// SPDX-License-Identifier: MIT
// A grid of photo frames from the component folder; each frame's picture is named by the page.
import QtQuick 1.0
import "content"

Rectangle {
    id: page
    width: 640; height: 480
    color: "#1e1e1e"

    function handleSignal(data) {
        grid.currentIndex = Number(data) || 0
        console.log("gallery current " + grid.currentIndex)
    }

    ListModel {
        id: photos
        ListElement { file: "content/images/red.png"; label: "Red" }
        ListElement { file: "content/images/green.png"; label: "Green" }
        ListElement { file: "content/images/blue.png"; label: "Blue" }
        ListElement { file: "content/images/red.png"; label: "Red again" }
        ListElement { file: "content/images/green.png"; label: "Green again" }
        ListElement { file: "content/images/blue.png"; label: "Blue again" }
    }

    GridView {
        id: grid
        x: 10; y: 10; width: 620; height: 400
        cellWidth: 200; cellHeight: 190
        model: photos
        highlight: Rectangle { color: "#808000"; radius: 6 }
        delegate: PhotoFrame {
            image: file
            caption: label
            scale: GridView.isCurrentItem ? 1.0 : 0.9
            onClicked: grid.currentIndex = index
        }
    }

    QuitButton {
        anchors { right: parent.right; bottom: parent.bottom; margins: 10 }
    }
}
