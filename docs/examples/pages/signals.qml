// SPDX-License-Identifier: MIT
import QtQuick 2.0
import vond.plim 1.0

Item {
    width: 640; height: 480

    function handleSignal(data) {
        if (data === "call start")      callView.visible = true
        else if (data === "call stop")  callView.visible = false
        else if (data === "pres start") screenSaver.wake()
        else if (data.indexOf("page refresh") === 0) title.text = PlimConfig.getStr("ui.title")
    }

    Text { id: title; text: PlimConfig.getStr("ui.title") }
    Rectangle { id: callView; anchors.fill: parent; color: "black"; visible: false }
    Rectangle {
        id: screenSaver
        anchors.fill: parent
        color: "black"
        function wake() { visible = false; sleep.restart() }
        Timer { id: sleep; interval: 60000; onTriggered: screenSaver.visible = true }
    }
}
