// SPDX-License-Identifier: MIT
// QtQuick 1's LayoutItem: an item that tells a layout of the Graphics View its sizes.
import QtQuick 2.0

Item {
    property size maximumSize: Qt.size(100000, 100000)
    property size minimumSize: Qt.size(0, 0)
    property size preferredSize: Qt.size(0, 0)
}
