// SPDX-License-Identifier: MIT
.pragma library

// One connection for every page that imports the library.
var db = null

function database() {
    if (db === null)
        db = openDatabaseSync("DoorNotes", "1.0", "Notes left at the door", 100000)
    return db
}

function init() {
    database().transaction(function(tx) {
        tx.executeSql("CREATE TABLE IF NOT EXISTS notes(id INTEGER PRIMARY KEY, text TEXT)")
    })
}

function addNote(text) {
    database().transaction(function(tx) {
        tx.executeSql("INSERT INTO notes(text) VALUES(?)", [text])
    })
}

function allNotes() {
    var result = []
    database().readTransaction(function(tx) {
        var rs = tx.executeSql("SELECT text FROM notes ORDER BY id")
        for (var i = 0; i < rs.rows.length; ++i)
            result.push(rs.rows.item(i).text)
    })
    return result
}
