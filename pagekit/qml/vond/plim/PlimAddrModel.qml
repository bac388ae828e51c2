import QtQml.Models 2.1

// Stand-in for the address-book model: loadFromFile takes the rows listed for that path in
// PlimStandIns.addressBooks. Rows have the roles name, phone, addr and group.
// The real model's signal CallRecv(data) has no stand-in: a signal declared in QML cannot
// begin with a capital letter.
ListModel {
    property var records: []
    property int currentCount: 0

    function loadFromFile(input_name: string): bool {
        PlimStandIns.record("PlimAddrModel", "loadFromFile", arguments)
        var rows = PlimStandIns.addressBooks[input_name]
        if (rows === undefined)
            return false
        records = records.concat(rows)
        for (var i = 0; i < rows.length; ++i)
            append(PlimStandIns.addrRow(rows[i]))
        return true
    }
    function updateAddress(letter: string) {
        PlimStandIns.record("PlimAddrModel", "updateAddress", arguments)
        clear()
        for (var i = 0; i < records.length; ++i) {
            var row = records[i]
            if (letter !== "" && !PlimStandIns.nameMatches(row.name, letter))
                continue
            append(PlimStandIns.addrRow(row))
        }
        currentCount = count
    }
    function getCurrentCount(): int {
        PlimStandIns.record("PlimAddrModel", "getCurrentCount", arguments)
        return currentCount
    }
}
