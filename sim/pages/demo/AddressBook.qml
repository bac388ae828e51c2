// SPDX-License-Identifier: MIT
import QtQuick 2.0
import vond.plim 1.0

// The address book with a search field: names are matched by the beginnings of their words.
Rectangle {
    id: book
    property string file: "/apps/uiapp/addressbook.txt"
    signal dial(string name, string phone)

    color: "#1d242c"
    radius: 6

    PlimAddrModel { id: addresses }

    Component.onCompleted: {
        var loaded = addresses.loadFromFile(file)
        addresses.updateAddress("")
        console.log("address book " + file + (loaded ? " loaded: " : " missing: ")
                    + addresses.getCurrentCount() + " entries")
    }

    Rectangle {
        id: searchBox
        x: 8; y: 8; width: parent.width - 16; height: 36; radius: 4
        color: "#0f1419"
        border.color: keys.visible || search.activeFocus ? "#4a90d9" : "#45515f"
        TextInput {
            id: search
            anchors.fill: parent; anchors.margins: 8
            color: "white"; font.pixelSize: 16
            onTextChanged: {
                addresses.updateAddress(text)
                console.log("search [" + text + "]: " + addresses.getCurrentCount() + " found")
            }
        }
        Text {
            anchors.fill: parent; anchors.margins: 8
            visible: search.text.length === 0
            text: "Search name..."; color: "#6b7785"; font.pixelSize: 16
        }
        // Touching the field brings up the keys (a keyboard, where there is one, types too).
        MouseArea {
            anchors.fill: parent
            onClicked: {
                search.forceActiveFocus()
                keys.visible = !keys.visible
            }
        }
    }
    Text {
        anchors.right: parent.right; anchors.rightMargin: 12
        anchors.verticalCenter: searchBox.verticalCenter
        text: list.count; color: "#8a96a3"; font.pixelSize: 14
    }

    ListView {
        id: list
        x: 8; y: 52; width: parent.width - 16; height: parent.height - 60
        clip: true
        visible: !keys.visible
        model: addresses
        delegate: Rectangle {
            id: entry
            required property int index
            required property string group
            required property string name
            required property string addr
            required property string phone
            width: ListView.view.width; height: 44
            color: tap.pressed ? "#2f6db0" : (index % 2 ? "#222a33" : "#1d242c")
            Rectangle {
                x: 4; y: 6; width: 32; height: 32; radius: 16; color: "#3b4b5c"
                Text { anchors.centerIn: parent; text: entry.group; color: "white"; font.pixelSize: 16 }
            }
            Text { x: 46; y: 4; text: entry.name; color: "white"; font.pixelSize: 16 }
            Text { x: 46; y: 24; text: entry.addr; color: "#8a96a3"; font.pixelSize: 12 }
            Text {
                anchors.right: parent.right; anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: entry.phone; color: "#8cc4ff"; font.pixelSize: 16
            }
            MouseArea {
                id: tap
                anchors.fill: parent
                // Qt 6.4's lint takes the page's ids for unknown names inside a delegate.
                onClicked: book.dial(entry.name, entry.phone) // qmllint disable unqualified
            }
        }
    }

    Keypad {
        id: keys
        x: 8; y: 52
        visible: false
        target: search
        onDone: visible = false
    }
}
