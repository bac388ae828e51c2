// SPDX-License-Identifier: MIT
import QtQuick 2.0
import QtTest 1.0
import vond.plim 1.0

Item {
    width: 640; height: 480

    DoorPage { id: page }

    TestCase {
        name: "DoorPage"
        when: windowShown

        function init() {
            PlimStandIns.reset()
            PlimStandIns.page = page
            page.callState = "idle"
        }

        function test_signals_data() {
            return [
                { tag: "ringing", texts: ["call start"], state: "ringing" },
                { tag: "over", texts: ["call start", "call stop"], state: "idle" },
            ]
        }
        function test_signals(data) {
            for (var i = 0; i < data.texts.length; ++i)
                page.handleSignal(data.texts[i])
            compare(page.callState, data.state)
        }

        function test_button_dials_reception() {
            PlimConfig.values = { "ui.reception": "100" }
            mouseClick(page, 60, 30)
            compare(PlimStandIns.phoneMessages, ["dial 100"])
            compare(PlimMedia.clicks, 1)
        }

        function test_no_phone_process() {
            PlimSystem.phonePresent = false
            mouseClick(page, 60, 30)
            // "call error" comes back through the event loop, as from the device.
            tryCompare(page, "callState", "no phone")
        }
    }
}
