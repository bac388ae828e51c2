// SPDX-License-Identifier: MIT
pragma Singleton
import QtQml 2.0

// What a page test scripts and reads: the record of every call the page made to the stand-in
// services, the texts that reached the phone process, and the address-book files. reset() puts
// every stand-in back to its starting state; call it in a test's init().
QtObject {
    // Every call in order: {service: "PlimSystem", method: "sendPhoneMsg", args: ["dial 100"]}.
    readonly property var calls: []
    // Texts the phone process received: sendPhoneMsg while it runs, and the "spkvol N" of
    // setSpeakerVolume.
    readonly property var phoneMessages: []
    // The page's root: it receives "call error" when sendPhoneMsg finds no phone process.
    property var page: null
    // Address-book files by path, each a list of rows {name, phone, addr}; a path not listed
    // cannot be opened.
    property var addressBooks: ({})

    // The two lists are only ever changed in place, so they never signal a change: a page's
    // binding that calls a service must not come to depend on the record of its own call.
    function record(service, method, args) {
        calls.push({ service: service, method: method, args: Array.prototype.slice.call(args) })
    }
    // The argument lists of the calls to `method` (of any service), oldest first.
    function callsTo(method) {
        var found = []
        for (var i = 0; i < calls.length; ++i) {
            if (calls[i].method === method)
                found.push(calls[i].args)
        }
        return found
    }
    function phoneReceives(text) {
        phoneMessages.push(text)
    }
    // What the phone process's commands do: the page's handleSignal gets `text` from the event
    // loop, as it would from the command bridge.
    function signalPage(text) {
        var target = page
        Qt.callLater(function () {
            if (target)
                target.handleSignal(text)
        })
    }
    // A record's name words (split at spaces) are matched at their beginnings, without case.
    function nameMatches(name, text) {
        var words = ("" + name).split(" ")
        var wanted = ("" + text).toLowerCase()
        for (var i = 0; i < words.length; ++i) {
            if (words[i] !== "" && words[i].toLowerCase().indexOf(wanted) === 0)
                return true
        }
        return false
    }
    // The model's rows for listed records: the group is the name's first character.
    function addrRows(records) {
        return records.map(function (record) {
            var name = "" + record.name
            return { name: name, phone: "" + record.phone,
                     addr: record.addr === undefined ? "" : "" + record.addr,
                     group: name.charAt(0) }
        })
    }
    function reset() {
        calls.length = 0
        phoneMessages.length = 0
        page = null
        addressBooks = {}
        PlimConfig.values = {}
        PlimSystem.phonePresent = true
        PlimSystem.ipAddr = "192.168.1.20"
        PlimSystem.callStatus = ""
        PlimSystem.brightness = -1
        PlimSystem.display = ""
        PlimMedia.clickSound = ""
        PlimMedia.clicks = 0
        PlimMedia.volume = -1
        PlimSlideShow.slides = []
        PlimSlideShow.firstSlide = 0
        PlimSlideShow.running = false
        PlimSlideShow.current = -1
    }
}
