// SPDX-License-Identifier: MIT
import QtQuick 2.0
import vond.plim 1.0

Column {
    width: 640; height: 480
    function handleSignal(data) { if (data === "page refresh") book.updateAddress("") }

    PlimAddrModel { id: book; Component.onCompleted: book.loadFromFile("/apps/uiapp/addressbook.txt") }
    TextInput { width: 200; height: 30; onTextChanged: { book.updateAddress(text); count.text = book.getCurrentCount() } }
    Text { id: count }
    ListView {
        width: 640; height: 400
        model: book
        delegate: Text {
            required property string group
            required property string name
            required property string phone
            required property string addr
            text: group + "  " + name + "  " + phone + "  " + addr
        }
    }
}
