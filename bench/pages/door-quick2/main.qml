// SPDX-License-Identifier: MIT
// docs/examples/quick1/main.qml ported to QtQuick 2 by hand, for the start-up benchmark.
import QtQuick 2.0
import QtQuick.LocalStorage 2.0
import "content"

Rectangle {
    id: page
    width: 640; height: 480
    color: "#202830"

    function handleSignal(data) { status.text = data }

    function countVisit() {
        var db = LocalStorage.openDatabaseSync("door", "1.0", "visits", 1000)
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
        icon: Qt.resolvedUrl("content/bell.png")
        onRung: function(who) { status.text = "visit " + countVisit(); plimSystem.sendPhoneMsg("call " + who) }
    }

    MouseArea {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 60
        onPressAndHold: function(mouse) { plimSystem.logi("held at " + mouse.x) }
    }
}
