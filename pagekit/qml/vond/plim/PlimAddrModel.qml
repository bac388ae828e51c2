// SPDX-License-Identifier: MIT
import QtQml 2.0
import vond.plim 1.0

// Stand-in for the address-book model: loadFromFile takes the rows listed for that path in
// PlimStandIns.addressBooks. Rows have the roles name, phone, addr and group. The base (the
// kit's plugin) is the list model and declares the signal CallRecv(data).
PlimAddrModelBase {
    property var records: []
    property var shown: []
    property int currentCount: 0

    function loadFromFile(input_name: string): bool {
        PlimStandIns.record("PlimAddrModel", "loadFromFile", arguments)
        var rows = PlimStandIns.addressBooks[input_name]
        if (rows === undefined)
            return false
        records = records.concat(rows)
        shown = shown.concat(PlimStandIns.addrRows(rows))
        setStandInRows(shown)
        return true
    }
    function updateAddress(letter: string) {
        PlimStandIns.record("PlimAddrModel", "updateAddress", arguments)
        shown = PlimStandIns.addrRows(records.filter(function (record) {
            return letter === "" || PlimStandIns.nameMatches(record.name, letter)
        }))
        setStandInRows(shown)
        currentCount = shown.length
    }
    function getCurrentCount(): int {
        PlimStandIns.record("PlimAddrModel", "getCurrentCount", arguments)
        return currentCount
    }
}
