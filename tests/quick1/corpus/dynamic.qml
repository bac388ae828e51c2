// SPDX-License-Identifier: MIT
// Objects made at run time, scripts included at run time, a worker thread, a local file read
// with XMLHttpRequest, and the helpers of the global object Qt.
import QtQuick 1.0
import "content/tools.js" as Tools

Rectangle {
    id: page
    width: 640; height: 480
    color: Qt.darker("#add8e6", 1.1)

    property int made: 0
    property variant area: Qt.rect(10, 300, 620, 170)
    property variant spot: Qt.point(320, 240)
    property variant box: Qt.size(120, 40)
    property color accent: Qt.tint("#ffffff", "#800000ff")

    function handleSignal(data) {
        if (data === "make") makeBadge()
        else if (data === "quit") Qt.quit()
        else if (data === "help") Qt.openUrlExternally("file:///apps/uiapp/help.html")
        console.log("dynamic made " + made + " sum " + Tools.sum([1, 2, 3]) + " twice " + twice(21))
    }

    function twice(n) {
        Qt.include("content/helpers.js")
        return twiceOf(n)
    }

    function makeBadge() {
        var badge = Qt.createQmlObject('import QtQuick 1.0; Rectangle { width: 60; height: 30; color: "#ff8c00"; radius: 6 }',
                                       row, "badge")
        if (Qt.isQtObject(badge))
            made++
        var c = Qt.createComponent("content/Label.qml")
        if (c.status == Component.Ready)
            c.createObject(row, { "text": "#" + made })
    }

    Row { id: row; x: 10; y: 10; spacing: 6 }

    Column {
        x: 10; y: 80; spacing: 4
        Text { text: "today " + Qt.formatDate(new Date(2026, 11, 13), "yyyy-MM-dd") }
        Text { text: "time " + Qt.formatTime(new Date(2026, 11, 13, 11, 5), "hh:mm") }
        Text { text: "stamp " + Qt.formatDateTime(new Date(2026, 11, 13, 11, 5), "dd.MM.yyyy hh:mm") }
        Text { text: "md5 " + Qt.md5("door") }
        Text { text: "base64 " + Qt.btoa("door") + " " + Qt.atob("ZG9vcg==") }
        Text { text: "fonts " + (Qt.fontFamilies().length > 0) }
        Text { text: "here " + Qt.resolvedUrl("content/Label.qml").toString().split("/").pop() }
        Text { text: "app " + Qt.application.active }
        Text { text: "colours " + Qt.lighter("#336699") + " " + Qt.rgba(1, 0, 0, 0.5) + " " + Qt.hsla(0.5, 1, 0.5, 1) }
        Text { text: "size " + page.box.width + "x" + page.box.height + " at " + page.spot.x }
    }

    Rectangle {
        x: page.area.x; y: page.area.y; width: page.area.width; height: page.area.height
        color: page.accent
        Text { id: fileText; anchors.fill: parent; anchors.margins: 6; wrapMode: Text.Wrap }
    }

    WorkerScript {
        id: worker
        source: "content/worker.js"
        onMessage: console.log("worker says " + messageObject.total)
    }

    Component.onCompleted: {
        var xhr = new XMLHttpRequest()
        xhr.onreadystatechange = function() {
            if (xhr.readyState == XMLHttpRequest.DONE)
                fileText.text = xhr.responseText
        }
        xhr.open("GET", "content/readme.txt")
        xhr.send()
        worker.sendMessage({ values: [4, 5, 6] })
        print("dynamic page up")
        console.debug("debug line")
        gc()
    }
}
