// SPDX-License-Identifier: MIT
import QtQuick 2.0
import vond.plim 1.0

Item {
    id: page
    width: 640; height: 480
    property string phone: "100"
    function handleSignal(data) { PlimSystem.logd("signal " + data) }

    Row {
        Rectangle {
            width: 120; height: 80
            MouseArea { anchors.fill: parent; onClicked: PlimSystem.setDisplay("video") }                // a "Video" button
        }
        Rectangle {
            width: 120; height: 80
            MouseArea { anchors.fill: parent; onClicked: PlimSystem.sendPhoneMsg("dial " + page.phone) }  // a "Call" button
        }
    }
    Component.onCompleted: PlimSystem.logi("ip " + PlimSystem.getIpAddr())
}
