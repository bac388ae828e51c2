// SPDX-License-Identifier: MIT
// A card that flips over, moves between two trays and changes its anchoring, in states.
import QtQuick 1.1

Rectangle {
    id: page
    width: 640; height: 480
    color: "#dcdcdc"

    function handleSignal(data) {
        if (data === "flip") flipable.flipped = !flipable.flipped
        else if (data === "move") page.state = page.state === "" ? "right" : ""
        else if (data === "dock") docking.state = docking.state === "" ? "docked" : ""
        console.log("card " + data + " state " + page.state + "/" + docking.state)
    }

    Rectangle { id: leftTray; x: 20; y: 20; width: 280; height: 300; color: "#b0c4de" }
    Rectangle { id: rightTray; x: 340; y: 20; width: 280; height: 300; color: "#deb887" }

    Flipable {
        id: flipable
        parent: leftTray
        x: 40; y: 50; width: 200; height: 200
        property bool flipped: false

        front: Rectangle { anchors.fill: parent; color: "#2e8b57"; Text { anchors.centerIn: parent; text: "front"; color: "white"; font.pixelSize: 24 } }
        back: Rectangle { anchors.fill: parent; color: "#8b0000"; Text { anchors.centerIn: parent; text: "back"; color: "white"; font.pixelSize: 24 } }

        transform: [
            Rotation { id: rotation; origin.x: 100; origin.y: 100; axis.x: 0; axis.y: 1; axis.z: 0; angle: 0 },
            Scale { origin.x: 100; origin.y: 100; xScale: 1; yScale: 1 },
            Translate { id: lift; y: 0 }
        ]

        states: State {
            name: "back"; when: flipable.flipped
            PropertyChanges { target: rotation; angle: 180 }
            PropertyChanges { target: lift; y: -10 }
        }
        transitions: Transition {
            SequentialAnimation {
                RotationAnimation { target: rotation; property: "angle"; direction: RotationAnimation.Clockwise; duration: 300 }
                NumberAnimation { target: lift; property: "y"; duration: 100 }
            }
        }
        MouseArea { anchors.fill: parent; onClicked: flipable.flipped = !flipable.flipped }
    }

    states: State {
        name: "right"
        ParentChange { target: flipable; parent: rightTray; x: 40; y: 50 }
        StateChangeScript { name: "announce"; script: console.log("card moved right") }
    }
    transitions: Transition {
        SequentialAnimation {
            PropertyAction { target: flipable; property: "opacity"; value: 0.7 }
            ParentAnimation { via: page; NumberAnimation { properties: "x,y"; duration: 250 } }
            ScriptAction { scriptName: "announce" }
            PropertyAction { target: flipable; property: "opacity"; value: 1.0 }
        }
    }

    Rectangle {
        id: badge
        width: 80; height: 40; radius: 8
        color: "#4b0082"
        anchors.left: page.left
        anchors.bottom: page.bottom
        Text { anchors.centerIn: parent; text: "dock"; color: "white" }
    }

    StateGroup {
        id: docking
        states: State {
            name: "docked"
            AnchorChanges { target: badge; anchors.left: undefined; anchors.right: page.right }
        }
        transitions: Transition { AnchorAnimation { duration: 200 } }
    }
}
