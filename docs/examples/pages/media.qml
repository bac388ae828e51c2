// SPDX-License-Identifier: MIT
import QtQuick 2.0
import vond.plim 1.0

Item {
    width: 640; height: 480
    property int volume: 5
    function handleSignal(data) { if (data === "call start") louder() }

    Component.onCompleted: PlimMedia.setClickSound("/apps/uiapp/sounds/click.wav")
    MouseArea { anchors.fill: parent; onPressed: PlimMedia.playClickSound() }
    function louder() { volume = Math.min(10, volume + 1); PlimMedia.setSpeakerVolume("" + volume) }
}
