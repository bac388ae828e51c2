// SPDX-License-Identifier: MIT
// Animations of every kind: a bouncing ball, a follower with smoothed and spring motion,
// colour cycling, an axis that turns and an animated image.
import QtQuick 1.0

Rectangle {
    id: page
    width: 640; height: 480
    color: "#f8f8ff"

    property int ticks: 0

    function handleSignal(data) {
        target.x = 40 + (Number(data) % 500)
        console.log("animations target " + target.x + " ticks " + ticks)
    }

    Rectangle {
        id: ball
        x: 20; y: 20; width: 40; height: 40; radius: 20
        color: "#ff4500"
        SequentialAnimation on y {
            loops: Animation.Infinite
            NumberAnimation { from: 20; to: 200; duration: 600; easing.type: Easing.OutBounce }
            PauseAnimation { duration: 200 }
            NumberAnimation { from: 200; to: 20; duration: 400; easing.type: Easing.InOutQuad }
        }
    }

    Rectangle {
        id: pulse
        x: 100; y: 20; width: 80; height: 80
        SequentialAnimation on color {
            loops: Animation.Infinite
            ColorAnimation { from: "#1e90ff"; to: "#32cd32"; duration: 800 }
            ColorAnimation { from: "#32cd32"; to: "#1e90ff"; duration: 800 }
        }
        ParallelAnimation on width {
            loops: Animation.Infinite
            PropertyAnimation { from: 80; to: 120; duration: 1000 }
        }
    }

    Rectangle {
        id: target
        x: 300; y: 300; width: 20; height: 20
        color: "black"
        Behavior on x { NumberAnimation { duration: 150 } }
    }
    Rectangle {
        width: 30; height: 30; color: "#8a2be2"
        x: target.x; y: 260
        Behavior on x { SmoothedAnimation { velocity: 200 } }
    }
    Rectangle {
        width: 30; height: 30; color: "#20b2aa"
        x: target.x; y: 220
        Behavior on x { SpringAnimation { spring: 2; damping: 0.2 } }
    }

    Rectangle {
        id: spinner
        x: 420; y: 60; width: 120; height: 20
        color: "#708090"
        transform: Rotation {
            id: turn
            origin.x: 60; origin.y: 10
            axis: Qt.vector3d(0, 0, 1)
            angle: 30
        }
        Vector3dAnimation {
            running: true
            target: turn; property: "axis"
            from: Qt.vector3d(0, 0, 1); to: Qt.vector3d(0, 1, 1)
            duration: 1000
        }
    }

    AnimatedImage {
        id: spark
        x: 420; y: 160
        source: "content/images/spark.gif"
        playing: true
    }

    Timer {
        interval: 250; running: true; repeat: true
        onTriggered: page.ticks++
    }
}
