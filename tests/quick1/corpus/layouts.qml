// SPDX-License-Identifier: MIT
// Positioners fed by repeaters, a mirrored row and a bordered panel.
import QtQuick 1.1

Rectangle {
    id: page
    width: 640; height: 480
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#e0eafc" }
        GradientStop { position: 1.0; color: "#cfdef3" }
    }

    function handleSignal(data) {
        tags.count = Number(data) || 0
        console.log("layouts tags " + flow.children.length)
    }

    Column {
        x: 10; y: 10
        spacing: 6
        Repeater {
            model: 3
            Rectangle { width: 140; height: 30; color: Qt.rgba(0.2, 0.3 + index * 0.2, 0.6, 1); Text { anchors.centerIn: parent; text: "row " + index } }
        }
    }

    Row {
        x: 170; y: 10
        spacing: 6
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        Repeater {
            model: ["A", "B", "C", "D"]
            Rectangle { width: 40; height: 40; color: Qt.hsla(index / 4, 0.6, 0.5, 1); Text { anchors.centerIn: parent; text: modelData } }
        }
    }

    Grid {
        x: 170; y: 70
        columns: 3; rows: 2
        spacing: 4
        Repeater {
            model: 6
            Rectangle { width: 50; height: 50; color: index % 2 ? "#ffa07a" : "#20b2aa" }
        }
    }

    Flow {
        id: flow
        x: 10; y: 200; width: 300
        spacing: 6
        Repeater {
            id: tags
            property int count: 9
            model: count
            Rectangle { width: 30 + (index % 3) * 20; height: 24; radius: 4; color: "#778899" }
        }
    }

    BorderImage {
        x: 360; y: 200; width: 260; height: 160
        source: "content/images/button.png"
        border { left: 8; top: 8; right: 8; bottom: 8 }
        horizontalTileMode: BorderImage.Stretch
        verticalTileMode: BorderImage.Stretch
        Text { anchors.centerIn: parent; text: "panel" }
    }

    LayoutItem {
        minimumSize: "100x40"
        preferredSize: "200x40"
        maximumSize: "300x40"
        Rectangle { anchors.fill: parent; color: "#556b2f" }
    }
}
