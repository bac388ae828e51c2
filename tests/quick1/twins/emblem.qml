// SPDX-License-Identifier: MIT
// The building's emblem, drawn from an SVG file at two sizes.
import QtQuick 2.0

Rectangle {
    id: page
    width: 640; height: 480
    color: "#ffffff"

    function handleSignal(data) {
        small.visible = data !== "hide"
        console.log("emblem " + big.status + " " + big.sourceSize.width + "x" + big.sourceSize.height)
    }

    Image {
        id: big
        anchors.centerIn: parent
        source: "content/images/emblem.svg"
        sourceSize.width: 240
        sourceSize.height: 240
    }
    Image {
        id: small
        x: 10; y: 10
        source: "content/images/emblem.svg"
    }
}
