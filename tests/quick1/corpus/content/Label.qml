// SPDX-License-Identifier: MIT
import QtQuick 1.0

Text {
    font.pixelSize: 20
    color: "#00008b"
}
