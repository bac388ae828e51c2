// SPDX-License-Identifier: MIT
import QtQuick 2.0
import vond.plim 1.0

Item {
    width: 640; height: 480
    function handleSignal(data) {
        if (data === "pres stop") { begin(); slide.visible = true }
        else if (data === "pres start") { PlimSlideShow.endSlideShow(); slide.visible = false }
    }

    Image { id: slide; anchors.fill: parent; fillMode: Image.PreserveAspectFit }
    Timer {
        interval: 5000; repeat: true; running: slide.visible
        onTriggered: slide.source = "file://" + PlimSlideShow.getNextSlide()
    }
    function begin() { PlimSlideShow.startSlideShow(); slide.source = "file://" + PlimSlideShow.getNextSlide() }
}
