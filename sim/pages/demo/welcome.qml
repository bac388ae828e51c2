// SPDX-License-Identifier: MIT
import QtQuick 2.0
import vond.plim 1.0

// Welcome page of the demo ("ui.page.home = welcome"): a greeting until the screen is touched
// or a call begins, then the main interface (main.qml), which also receives every signal.
Rectangle {
    id: root
    width: 640; height: 480
    color: "#12171d"

    function handleSignal(data) {
        console.log("welcome signal: " + data)
        if (!main.item && ("" + data) !== "pres stop")
            main.source = "main.qml"
        // The tools know a loaded item only as an object, not the page's function.
        if (main.item)
            main.item.handleSignal(data) // qmllint disable type
    }

    Component.onCompleted: {
        console.log("page loaded: welcome")
        PlimSystem.logi("welcome page shown")
    }

    Column {
        anchors.centerIn: parent
        spacing: 18
        visible: !main.item
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Welcome"
            color: "white"; font.pixelSize: 56; font.bold: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: PlimConfig.getStr("ui.title") !== "" ? PlimConfig.getStr("ui.title") : "Door phone"
            color: "#8cc4ff"; font.pixelSize: 24
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Touch the screen to begin"
            color: "#8a96a3"; font.pixelSize: 18
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: !main.item
        onClicked: main.source = "main.qml"
    }
    Loader {
        id: main
        anchors.fill: parent
    }
}
