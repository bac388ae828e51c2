// SPDX-License-Identifier: MIT
// A door page as written for QtQuick 1 (Qt 4.8), loaded by dorix as it is.
import QtQuick 1.1
import "content"

Rectangle {
    id: page
    width: 640; height: 480
    color: "#202830"

    function handleSignal(data) { status.text = data }

    // Visits are counted in the page's offline-storage database, kept across restarts.
    function countVisit() {
        var db = openDatabaseSync("door", "1.0", "visits", 1000)
        var count = 0
        db.transaction(function (tx) {
            tx.executeSql("CREATE TABLE IF NOT EXISTS visits (n INTEGER)")
            tx.executeSql("INSERT INTO visits VALUES (1)")
            count = tx.executeSql("SELECT COUNT(*) AS c FROM visits").rows.item(0).c
        })
        return count
    }

    Text { id: status; anchors.top: parent.top; anchors.horizontalCenter: parent.horizontalCenter
           color: "white"; font.pixelSize: 28; text: plimConfig.getStr("ui.title") }

    BellButton {
        anchors.centerIn: parent
        icon: "content/bell.png"      // resolved beside this file, as QtQuick 1 does
        onRung: { status.text = "visit " + countVisit(); plimSystem.sendPhoneMsg("call " + who) }
    }

    MouseArea {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 60
        onPressAndHold: plimSystem.logi("held at " + mouse.x)
    }
}
