// SPDX-License-Identifier: MIT
// The calculator's state lives here, one instance per page that imports the file.
var accumulator = 0
var pending = ""
var startNew = true

function apply(a, op, b) {
    if (op === "+") return a + b
    if (op === "-") return a - b
    if (op === "*") return a * b
    if (op === "/") return b === 0 ? NaN : a / b
    return b
}

function press(op, display) {
    if (op === "C") {
        accumulator = 0; pending = ""; startNew = true
        return "0"
    }
    if ("0123456789".indexOf(op) >= 0) {
        var digits = startNew ? op : (display === "0" ? op : display + op)
        startNew = false
        return digits
    }
    if (op === ".") {
        if (startNew) { startNew = false; return "0." }
        return display.indexOf(".") >= 0 ? display : display + "."
    }
    var value = apply(accumulator, pending, Number(display))
    accumulator = value
    pending = op === "=" ? "" : op
    startNew = true
    return String(value)
}
