// SPDX-License-Identifier: MIT
// The door terminal's own page: call buttons, the address book, the device's services and
// the phone process's signals.
import QtQuick 1.1
import vond.plim 1.0

Rectangle {
    id: page
    width: 640; height: 480
    color: "#2f4f4f"

    property string lastSignal: ""

    function handleSignal(data) {
        lastSignal = data
        if (data === "call start") callBanner.visible = true
        else if (data === "call stop") callBanner.visible = false
        console.log("signal " + data + " ip " + plimSystem.getIpAddr())
    }

    PlimAddrModel { id: book }

    Component.onCompleted: {
        var loaded = book.loadFromFile("/apps/uiapp/addressbook.txt")
        console.log("intercom ready " + loaded + " " + plimConfig.getStr("ui.title"))
    }

    Text {
        id: title
        x: 20; y: 14
        text: plimConfig.getStr("ui.title")
        font.pixelSize: 26; color: "white"
    }

    Row {
        x: 20; y: 60; spacing: 12
        Repeater {
            model: ListModel {
                ListElement { label: "Open"; command: "door open" }
                ListElement { label: "Call"; command: "dial 100" }
                ListElement { label: "Light"; command: "light" }
            }
            Rectangle {
                width: 120; height: 60; radius: 8
                color: area.pressed ? "#66cdaa" : "#5f9ea0"
                Text { anchors.centerIn: parent; text: label; font.pixelSize: 22; color: "white" }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    onClicked: {
                        console.log("button " + label + " at " + mouse.x + "," + mouse.y)
                        if (command === "light")
                            plimSystem.setBrightness(7)
                        else
                            plimSystem.sendPhoneMsg(command)
                    }
                }
            }
        }
    }

    ListView {
        id: people
        x: 20; y: 140; width: 600; height: 320
        clip: true
        model: book
        highlight: Rectangle { color: "#ffd700"; radius: 4 }
        highlightMoveSpeed: 2000
        section.property: "group"
        section.delegate: Text { text: section; font.bold: true; color: "#ffd700"; font.pixelSize: 16 }
        delegate: Item {
            width: people.width; height: 44
            Text { x: 10; anchors.verticalCenter: parent.verticalCenter; text: name + " " + phone; font.pixelSize: 20; color: "white" }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    people.currentIndex = index
                    console.log("dial " + name + " " + phone)
                    plimSystem.sendPhoneMsg("dial " + phone)
                }
            }
        }
    }

    Rectangle {
        id: callBanner
        visible: false
        anchors.bottom: parent.bottom
        width: parent.width; height: 40
        color: "#b22222"
        Text { anchors.centerIn: parent; text: "Call"; color: "white"; font.pixelSize: 22 }
    }
}
