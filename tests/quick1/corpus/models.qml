// SPDX-License-Identifier: MIT
// Views fed by item and data models, a package shown in two views, and a loaded panel.
import QtQuick 1.0

Rectangle {
    id: page
    width: 640; height: 480
    color: "#fafad2"

    QtObject {
        id: settings
        property string panel: "content/Panel.qml"
        property int selected: 0
    }

    function handleSignal(data) {
        settings.selected = Number(data) || 0
        console.log("models selected " + settings.selected + " pages " + pages.count
                    + " loaded " + (loader.item !== null))
    }

    VisualItemModel {
        id: pageItems
        Rectangle { width: 200; height: 120; color: "#ff7f50"; Text { anchors.centerIn: parent; text: "first" } }
        Rectangle { width: 200; height: 120; color: "#6495ed"; Text { anchors.centerIn: parent; text: "second" } }
        Rectangle { width: 200; height: 120; color: "#9acd32"; Text { anchors.centerIn: parent; text: "third" } }
    }

    ListView {
        id: pages
        x: 10; y: 10; width: 200; height: 120
        model: pageItems
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        clip: true
        currentIndex: settings.selected
    }

    ListModel {
        id: fruit
        ListElement { name: "Apple"; cost: 2 }
        ListElement { name: "Pear"; cost: 3 }
        ListElement { name: "Plum"; cost: 1 }
    }

    VisualDataModel {
        id: fruitModel
        model: fruit
        delegate: Text { text: name + " " + cost; font.pixelSize: 18 }
    }

    ListView {
        x: 230; y: 10; width: 180; height: 120
        model: fruitModel
    }

    VisualDataModel {
        id: packaged
        model: fruit
        delegate: Package {
            Rectangle { Package.name: "list"; width: 180; height: 26; color: "#dda0dd"; Text { text: name } }
            Rectangle { Package.name: "grid"; width: 56; height: 56; color: "#b0e0e6"; Text { text: cost } }
        }
    }

    ListView { x: 430; y: 10; width: 180; height: 120; model: packaged.parts.list }
    GridView { x: 430; y: 140; width: 180; height: 120; cellWidth: 60; cellHeight: 60; model: packaged.parts.grid }

    Loader {
        id: loader
        x: 10; y: 160
        source: settings.panel
        onLoaded: console.log("panel loaded")
    }

    Binding {
        target: loader.item
        property: "title"
        value: "fruit: " + fruit.count
        when: loader.status == Loader.Ready
    }

    Connections {
        target: loader.item
        onActivated: console.log("panel activated " + how)
    }

    Component.onCompleted: console.log("models ready")
}
