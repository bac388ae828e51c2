.pragma library
.import "x.js" as X
function f() { Qt.include("y.js"); return openDatabaseSync("d", "1", "", 9) }
