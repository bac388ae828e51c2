// SPDX-License-Identifier: MIT
import QtQuick 2.0
import vond.plim 1.0

// A small page for the guide: the call state from the phone process, and a button that calls
// the reception.
Rectangle {
    width: 640; height: 480
    property string callState: "idle"

    function handleSignal(data) {
        if (data === "call start")
            callState = "ringing"
        else if (data === "call stop")
            callState = "idle"
        else if (data === "call error")
            callState = "no phone"
    }

    Text { anchors.centerIn: parent; text: parent.callState }
    MouseArea {
        width: 120; height: 60
        onClicked: {
            PlimMedia.playClickSound()
            PlimSystem.sendPhoneMsg("dial " + PlimConfig.getStr("ui.reception"))
        }
    }
}
