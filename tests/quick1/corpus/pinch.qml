// SPDX-License-Identifier: MIT
// A photo that a finger drags and two fingers zoom and turn.
import QtQuick 1.1

Rectangle {
    id: page
    width: 640; height: 480
    color: "#000000"

    function handleSignal(data) {
        photo.scale = Number(data) || 1
        console.log("pinch scale " + photo.scale)
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: 1200; contentHeight: 900
        onMovementEnded: console.log("flicked to " + contentX + "," + contentY)

        Rectangle {
            id: photo
            x: 200; y: 120; width: 300; height: 220
            color: "#4169e1"
            Image { anchors.centerIn: parent; source: "content/images/blue.png" }

            PinchArea {
                anchors.fill: parent
                pinch.target: photo
                pinch.minimumScale: 0.5
                pinch.maximumScale: 3.0
                pinch.minimumRotation: -90
                pinch.maximumRotation: 90
                onPinchFinished: console.log("pinched to " + pinch.scale)

                MouseArea {
                    anchors.fill: parent
                    drag.target: photo
                    drag.axis: Drag.XandYAxis
                    drag.minimumX: 0; drag.maximumX: 900
                    drag.minimumY: 0; drag.maximumY: 680
                    onReleased: console.log("dropped at " + photo.x + "," + photo.y + " after " + mouse.button)
                }
            }
        }
    }
}
