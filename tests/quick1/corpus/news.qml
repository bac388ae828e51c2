// SPDX-License-Identifier: MIT
// A news list read from an RSS file with XPath queries, thumbnails from the media namespace.
import QtQuick 1.0

Rectangle {
    id: page
    width: 640; height: 480
    color: "#ffffff"

    function handleSignal(data) {
        if (data === "reload") feed.reload()
        console.log("news " + feed.count + " items, first " + (feed.count ? feed.get(0).title : "-"))
    }

    XmlListModel {
        id: feed
        source: "content/feed.xml"
        query: "/rss/channel/item"
        namespaceDeclarations: "declare namespace media=\"http://search.yahoo.com/mrss/\";"
        XmlRole { name: "title"; query: "title/string()" }
        XmlRole { name: "pubDate"; query: "pubDate/string()" }
        XmlRole { name: "thumb"; query: "media:thumbnail/@url/string()" }
        XmlRole { name: "guid"; query: "guid/string()"; isKey: true }
        onStatusChanged: if (status == XmlListModel.Ready) console.log("news loaded " + count)
    }

    ListView {
        anchors.fill: parent
        anchors.margins: 8
        model: feed
        spacing: 4
        delegate: Rectangle {
            width: 620; height: 64
            color: index % 2 ? "#f0f0f0" : "#e0e8f0"
            Image { id: thumb; x: 4; y: 4; width: 56; height: 56; source: model.thumb }
            Text { x: 70; y: 6; text: title; font.pixelSize: 18; font.bold: true }
            Text { x: 70; y: 36; text: pubDate; font.pixelSize: 13; color: "#606060" }
        }
    }
}
