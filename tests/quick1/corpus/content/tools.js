// SPDX-License-Identifier: MIT
Qt.include("helpers.js")

function sum(values) {
    var total = 0
    for (var i = 0; i < values.length; ++i)
        total += values[i]
    return twiceOf(total) / 2
}
