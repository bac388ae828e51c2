// SPDX-License-Identifier: MIT
import QtQuick 2.0
import vond.plim 1.0

Rectangle {
    width: 640; height: 480
    function handleSignal(data) { status.text = data }
    Text { id: status; anchors.centerIn: parent; text: PlimConfig.getStr("ui.title") }
    // first message to the phone process once everything is connected
    Timer { interval: 500; running: true; onTriggered: PlimSystem.sendPhoneMsg("ui ready") }
}
