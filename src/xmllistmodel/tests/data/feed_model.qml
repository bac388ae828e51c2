// SPDX-License-Identifier: MIT
import QtQml 2.0
import XmlTest 1.0

XmlListModel {
    property bool keyed: true
    readonly property string firstTitle: count > 0 ? get(0).title : ""
    readonly property string rankType: count > 0 ? typeof get(0).rank : ""
    readonly property bool ready: status === XmlListModel.Ready

    source: "feed.xml"
    query: "/rss/channel/item"
    namespaceDeclarations: "declare namespace media=\"http://search.yahoo.com/mrss/\";"

    XmlRole { name: "guid"; query: "guid/string()"; isKey: keyed }
    XmlRole { name: "title"; query: "title/string()" }
    XmlRole { name: "thumb"; query: "media:thumbnail/@url/string()" }
    XmlRole { name: "rank"; query: "rank/number()" }
}
