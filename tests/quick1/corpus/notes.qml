// SPDX-License-Identifier: MIT
// Notes kept in the page's offline-storage database: written from a script library and read
// from the page itself.
import QtQuick 1.1
import "content/storage.js" as Storage

Rectangle {
    id: page
    width: 640; height: 480
    color: "#fffacd"

    function countNotes() {
        var db = openDatabaseSync("DoorNotes", "1.0", "Notes left at the door", 100000)
        var n = 0
        db.readTransaction(function(tx) {
            var rs = tx.executeSql("SELECT COUNT(*) AS n FROM notes")
            n = rs.rows.item(0).n
        })
        return n
    }

    function handleSignal(data) {
        if (data.indexOf("add ") === 0)
            Storage.addNote(data.substring(4))
        notes.clear()
        var all = Storage.allNotes()
        for (var i = 0; i < all.length; ++i)
            notes.append({ text: all[i] })
        console.log("notes " + countNotes() + " last " + (all.length ? all[all.length - 1] : "-"))
    }

    ListModel { id: notes }

    Component.onCompleted: {
        Storage.init()
        handleSignal("")
    }

    ListView {
        anchors.fill: parent
        anchors.margins: 12
        model: notes
        delegate: Text { text: "• " + model.text; font.pixelSize: 20 }
    }
}
