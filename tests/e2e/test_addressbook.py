# SPDX-License-Identifier: MIT
"""The address book as a page uses it: the real process in the device sandbox, a page that
creates "PlimAddrModel" from "vond.plim" 1.0, loads a file from the device, searches it and reads
every row back through the roles "name", "phone", "addr" and "group"."""

import json

BOOK_PATH = "/apps/uiapp/user/addressbook.txt"

BOOK = (b"Main Gate\t100\tNorth entrance\n"
        b"Side Gate\t101\r\n"                    # CR LF line end
        b"\n"                                    # rejected: no field
        b"Lonely\n"                              # rejected: one field
        b"Garage\t\t102\tBasement\textra\n"      # double TAB, fourth field ignored
        b"\xc4rger Amt\t300\tStra\xdfe 5\n")     # Latin-1

# Searches run by the page, one after the other, each from every record.
SEARCHES = ["ga", "GATE", "ain", "m", "main gate", " ", "\u00e4", ""]

PAGE = """import QtQuick 2.0
import vond.plim 1.0

Item {
    id: root
    width: 480; height: 272
    function handleSignal(data) { console.log("signal:" + data) }

    PlimAddrModel { id: book }

    // Every row, read through the four roles.
    Repeater {
        id: rows
        model: book
        delegate: Item {
            property string rName: name
            property string rPhone: phone
            property string rAddr: addr
            property string rGroup: group
        }
    }
    ListView {
        id: list
        anchors.fill: parent
        model: book
        delegate: Text { text: name + " " + phone }
    }

    // Non-ASCII characters as \\u escapes, so the log is plain ASCII whatever the locale.
    function ascii(text) {
        return text.replace(/[^\\x20-\\x7e]/g, function (c) {
            return "\\\\u" + ("0000" + c.charCodeAt(0).toString(16)).slice(-4)
        })
    }
    function dump(tag) {
        var all = []
        for (var i = 0; i < rows.count; ++i) {
            var item = rows.itemAt(i)
            all.push([item.rName, item.rPhone, item.rAddr, item.rGroup])
        }
        console.log("rows " + tag + " " + ascii(JSON.stringify({
            rows: all, rowCount: rows.count, listCount: list.count,
            currentCount: book.getCurrentCount()
        })))
    }

    property var steps: [
        function () { console.log("load " + book.loadFromFile("%(path)s")); },
        function () { dump("loaded") },
        %(searches)s
        function () { console.log("load missing " + book.loadFromFile("/apps/uiapp/user/none.txt")) },
        function () { dump("after missing") },
        function () { console.log("done") }
    ]
    property int step: 0
    // One step per tick, so the views have taken every change in before a dump reads them.
    Timer {
        interval: 20; repeat: true; running: true
        onTriggered: {
            if (root.step >= root.steps.length) { stop(); return }
            root.steps[root.step]()
            root.step += 1
        }
    }
}
"""


def js_string(text):
    return json.dumps(text)


def make_page(path=BOOK_PATH, searches=SEARCHES):
    lines = []
    for number, text in enumerate(searches):
        lines.append('function () { book.updateAddress(%s) },' % js_string(text))
        lines.append('function () { dump("search%d") },' % number)
    return PAGE % {"path": path, "searches": "\n        ".join(lines)}


def dumps(dev):
    """The page's dumps by tag, in order."""
    result = {}
    for line in dev.page_log():
        if line.startswith("rows "):
            tag, _, payload = line[5:].partition(" {")
            result[tag] = json.loads("{" + payload)
    return result


MAIN = ["Main Gate", "100", "North entrance", "M"]
SIDE = ["Side Gate", "101", "", "S"]
GARAGE = ["Garage", "102", "Basement", "G"]
AERGER = ["\u00c4rger Amt", "300", "Stra\u00dfe 5", "\u00c4"]
ALL = [MAIN, SIDE, GARAGE, AERGER]


def run_page(make_device):
    dev = make_device(pages={"main.qml": make_page()}, files={BOOK_PATH: BOOK})
    dev.start()
    dev.wait_page_log("done", timeout=20)
    return dev


def test_page_loads_searches_and_reads_rows_through_roles(make_device):
    dev = run_page(make_device)
    log = dev.page_log()
    assert "load true" in log
    got = dumps(dev)

    # Loaded: every accepted record shown, in file order; only a search sets the count.
    assert got["loaded"] == {"rows": ALL, "rowCount": 4, "listCount": 4, "currentCount": 0}

    expected = {
        "ga": [MAIN, SIDE, GARAGE],
        "GATE": [MAIN, SIDE],
        "ain": [],
        "m": [MAIN],
        "main gate": [],
        " ": [],
        "\u00e4": [AERGER],
        "": ALL,
    }
    assert list(expected) == SEARCHES
    for number, (text, rows) in enumerate(expected.items()):
        dump = got["search%d" % number]
        assert dump["rows"] == rows, text
        assert dump["rowCount"] == dump["listCount"] == dump["currentCount"] == len(rows), text

    # A file that cannot be opened: false, the model unchanged.
    assert "load missing false" in log
    assert got["after missing"] == {"rows": ALL, "rowCount": 4, "listCount": 4,
                                    "currentCount": 4}


def test_addressbook_messages_reach_syslog(make_device):
    dev = run_page(make_device)
    dev.wait_syslog("[dorix] Dorix: cannot open addressbook file")
    ours = [(level, message) for level, message in dev.syslog()
            if "addressbook" in message or "read_address_details" in message]
    assert ours == [
        (7, "[dorix]  wrong addressbook format, length = 0, content = \n "),
        (7, "[dorix]  wrong addressbook format, length = 1, content = Lonely\n "),
        (7, "[dorix] Dorix: cannot open addressbook file"),
    ]
