// SPDX-License-Identifier: MIT
WorkerScript.onMessage = function(message) {
    var total = 0
    for (var i = 0; i < message.values.length; ++i)
        total += message.values[i]
    WorkerScript.sendMessage({ total: total })
}
