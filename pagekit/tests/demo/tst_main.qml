// SPDX-License-Identifier: MIT
import QtQuick 2.0
import QtTest 1.0
import vond.plim 1.0
import "pagetest.js" as PageTest

// The demo's main page against the stand-in services: what the phone process's texts and the
// buttons do to the page and what reaches the device.
Item {
    id: host
    width: 640; height: 480

    // The demo page reaches the services by their old context-property names too; a page loaded
    // below finds these properties of its parent context's object.
    property var plimConfig: PlimConfig
    property var plimSystem: PlimSystem
    property var plimMedia: PlimMedia
    property var plimSlideShow: PlimSlideShow

    Loader { id: loader; anchors.fill: parent }

    TestCase {
        id: test
        name: "DemoMain"
        when: windowShown

        property var page: loader.item

        function load(config) {
            PlimStandIns.reset()
            PlimConfig.values = config || {}
            PlimStandIns.addressBooks = {
                "/apps/uiapp/addressbook.txt": [
                    { name: "Reception", phone: "100", addr: "Main building" },
                    { name: "Main Gate", phone: "101", addr: "North entrance" },
                    { name: "Garage", phone: "103" }
                ]
            }
            loader.source = "../../../sim/pages/demo/main.qml"
            verify(loader.item !== null, "the page loads")
            PlimStandIns.page = loader.item
        }
        function cleanup() {
            loader.source = ""
        }
        function findText(item, text) {
            return PageTest.findText(item, text)
        }
        function isDial(text) {
            return text.indexOf("dial") === 0
        }
        function tap(text) {
            var target = findText(loader.item, text)
            verify(target !== null, "\"" + text + "\" is on screen")
            // A label lies within the touch area of its button or row.
            mouseClick(target)
        }

        function test_call_states_data() {
            return [
                { tag: "ringing", texts: ["call start"], state: "Incoming call" },
                { tag: "connected", texts: ["call start", "call connect"], state: "Connected" },
                { tag: "ended", texts: ["call start", "call connect", "call stop"],
                  state: "Call ended" },
                { tag: "no phone", texts: ["call error"], state: "Phone not available" },
            ]
        }
        function test_call_states(data) {
            load()
            for (var i = 0; i < data.texts.length; ++i)
                page.handleSignal(data.texts[i])
            compare(page.callState, data.state)
            verify(findText(page, data.state) !== null, "the state is shown")
        }

        function test_call_status_shown() {
            load()
            PlimSystem.callStatus = "ringing 101\n"
            page.handleSignal("call start")
            verify(findText(page, "ringing 101") !== null, "call status without its newline")
        }

        function test_presence_ends_slide_show() {
            load()
            PlimSlideShow.slides = ["/apps/uiapp/user/slides/a.png",
                                    "/apps/uiapp/user/slides/b.png"]
            page.handleSignal("slides")
            verify(PlimSlideShow.running)
            verify(findText(page, "/apps/uiapp/user/slides/a.png") !== null, "first slide shown")
            page.handleSignal("pres start")
            verify(!PlimSlideShow.running, "the slide show ended")
            compare(PlimStandIns.callsTo("endSlideShow").length, 1)
            compare(page.presence, true)
            compare(findText(page, "/apps/uiapp/user/slides/a.png"), null)
        }

        function test_address_book_dials() {
            load()
            // The list makes its rows as it is laid out, before the next frame.
            tryVerify(function () { return findText(page, "Garage") !== null })
            tap("Garage")
            compare(PlimStandIns.phoneMessages.filter(isDial), ["dial 103"])
            compare(page.callState, "Calling Garage")
        }

        function test_dial_without_phone_process() {
            load()
            PlimSystem.phonePresent = false
            tap("Call desk")
            compare(PlimStandIns.callsTo("sendPhoneMsg"), [["dial 100"]])
            compare(PlimStandIns.phoneMessages.filter(isDial), [])
            tryCompare(page, "callState", "Phone not available")
        }

        function test_volume_clamped_data() {
            return [
                { tag: "up at the top", start: "9", button: "Volume +", taps: 3,
                  sent: ["10", "10", "10"] },
                { tag: "down at the bottom", start: "1", button: "Volume -", taps: 3,
                  sent: ["0", "0", "0"] },
                { tag: "configured too loud", start: "15", button: "Volume -", taps: 1,
                  sent: ["9"] },
            ]
        }
        function test_volume_clamped(data) {
            load({ "ui.speaker.volume": data.start })
            PlimStandIns.calls.length = 0
            for (var i = 0; i < data.taps; ++i)
                tap(data.button)
            var sent = PlimStandIns.callsTo("setSpeakerVolume").map(function (args) {
                return args[0]
            })
            compare(sent, data.sent)
            compare(PlimMedia.volume, parseInt(data.sent[data.sent.length - 1], 10))
        }

        function test_start_up_settings() {
            load({ "ui.brightness": "3", "ui.title": "Front door" })
            compare(PlimSystem.brightness, 3)
            compare(PlimMedia.clickSound, "/apps/uiapp/sounds/click.wav")
            verify(findText(page, "Front door") !== null, "title from the configuration")
            verify(findText(page, "192.168.1.20") !== null, "address shown")
        }
    }
}
