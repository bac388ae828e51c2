// SPDX-License-Identifier: MIT
import QtQuick 2.0
import QtTest 1.0
import vond.plim 1.0

// The address-book stand-in behaves as the device's model: loading appends and shows, a search
// matches the beginnings of name words without regard to case, the count is that of the last
// search, and the signal CallRecv reaches what is connected to it (QML takes no onCallRecv
// handler for a signal whose name begins with a capital letter, on the device neither).
Item {
    PlimAddrModel { id: book }
    Repeater { id: rows; model: book; Item { property string label: group + name + phone + addr } }

    TestCase {
        name: "StandInAddrModel"

        function init() {
            PlimStandIns.reset()
            PlimStandIns.addressBooks = {
                "/a.txt": [{ name: "Reception", phone: "100", addr: "Main building" },
                           { name: "Main Gate", phone: "101" }],
                "/b.txt": [{ name: "garage", phone: "103" }]
            }
            book.records = []
            book.setStandInRows([])
            book.currentCount = 0
        }
        function labels() {
            var out = []
            for (var i = 0; i < rows.count; ++i)
                out.push(rows.itemAt(i).label)
            return out
        }

        function test_loading_appends_and_shows() {
            verify(book.loadFromFile("/a.txt"))
            verify(!book.loadFromFile("/missing.txt"))
            verify(book.loadFromFile("/b.txt"))
            compare(labels(), ["RReception100Main building", "MMain Gate101", "ggarage103"])
            compare(book.getCurrentCount(), 0, "no search yet")
        }

        function test_search_data() {
            return [
                { tag: "word start", text: "ga", found: ["MMain Gate101", "ggarage103"] },
                { tag: "any case", text: "RECEP", found: ["RReception100Main building"] },
                { tag: "inside a word", text: "ain", found: [] },
                { tag: "everything", text: "", found: ["RReception100Main building",
                                                       "MMain Gate101", "ggarage103"] },
            ]
        }
        function test_search(data) {
            book.loadFromFile("/a.txt")
            book.loadFromFile("/b.txt")
            book.updateAddress(data.text)
            compare(labels(), data.found)
            compare(book.getCurrentCount(), data.found.length)
        }

        function test_call_recv_reaches_connected_function() {
            var received = []
            book.CallRecv.connect(function (data) { received.push(data) })
            book.CallRecv("dial 100")
            compare(received, ["dial 100"])
        }
    }
}
