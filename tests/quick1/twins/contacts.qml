// SPDX-License-Identifier: MIT
// A contact list grouped in sections by initial, with a highlight that follows the current row.
import QtQuick 2.0

Rectangle {
    id: page
    width: 640; height: 480
    color: palette.window

    SystemPalette { id: palette; colorGroup: SystemPalette.Active }

    function handleSignal(data) {
        if (data === "next") list.incrementCurrentIndex()
        else if (data === "previous") list.decrementCurrentIndex()
        console.log("contacts current " + list.currentIndex)
    }

    ListModel {
        id: contacts
        ListElement { name: "Anna Berg"; phone: "101"; initial: "A" }
        ListElement { name: "Arne Dahl"; phone: "102"; initial: "A" }
        ListElement { name: "Birgit Ek"; phone: "201"; initial: "B" }
        ListElement { name: "Bo Falk"; phone: "202"; initial: "B" }
        ListElement { name: "Carl Gran"; phone: "301"; initial: "C" }
        ListElement { name: "Cecilia Holm"; phone: "302"; initial: "C" }
        ListElement { name: "Cora Ivarsson"; phone: "303"; initial: "C" }
    }

    Component {
        id: sectionHeading
        Rectangle {
            width: list.width; height: 28
            color: "#4682b4"
            Text { x: 8; anchors.verticalCenter: parent.verticalCenter; text: section; font.bold: true; color: "white" }
        }
    }

    Component {
        id: highlightBar
        Rectangle {
            width: list.width; height: 40
            color: "#ffd700"
            radius: 4
        }
    }

    ListView {
        id: list
        anchors.fill: parent
        anchors.margins: 10
        model: contacts
        focus: true
        highlight: highlightBar
        highlightFollowsCurrentItem: true
        highlightMoveVelocity: 800
        highlightResizeVelocity: 400
        section.property: "initial"
        section.criteria: ViewSection.FullString
        section.delegate: sectionHeading
        KeyNavigation.tab: page
        Keys.onDigit1Pressed: currentIndex = 0

        delegate: Item {
            id: row
            width: list.width; height: 40
            Text {
                x: 12; anchors.verticalCenter: parent.verticalCenter
                text: name + "  " + phone
                font.pixelSize: 20
                color: row.ListView.isCurrentItem ? "black" : palette.windowText
            }
            MouseArea {
                anchors.fill: parent
                onClicked: function (mouse) {
                    list.currentIndex = index
                    console.log("contact " + name + " at " + mouse.y)
                }
            }
        }
    }
}
