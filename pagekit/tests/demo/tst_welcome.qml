// SPDX-License-Identifier: MIT
import QtQuick 2.0
import QtTest 1.0
import vond.plim 1.0
import "pagetest.js" as PageTest

// The demo's welcome page: it stays until a signal other than the end of a presence arrives,
// then opens the main page and hands every signal on to it.
Item {
    width: 640; height: 480

    property var plimConfig: PlimConfig
    property var plimSystem: PlimSystem
    property var plimMedia: PlimMedia
    property var plimSlideShow: PlimSlideShow

    Loader { id: loader; anchors.fill: parent }

    TestCase {
        name: "DemoWelcome"
        when: windowShown

        function init() {
            PlimStandIns.reset()
            loader.source = "../../../sim/pages/demo/welcome.qml"
            verify(loader.item !== null, "the page loads")
        }
        function cleanup() {
            loader.source = ""
        }

        function test_signals_reach_main_page_data() {
            return [
                { tag: "call", texts: ["call start"], main: true, state: "Incoming call" },
                { tag: "presence", texts: ["pres start"], main: true, state: "Idle" },
                { tag: "presence ends", texts: ["pres stop"], main: false },
                { tag: "after presence ends", texts: ["pres stop", "call start", "call connect"],
                  main: true, state: "Connected" },
            ]
        }
        function test_signals_reach_main_page(data) {
            for (var i = 0; i < data.texts.length; ++i)
                loader.item.handleSignal(data.texts[i])
            compare(PageTest.findText(loader.item, "Welcome") === null, data.main,
                    "the greeting gives way to the main page")
            if (data.main)
                verify(PageTest.findText(loader.item, data.state) !== null, "the call state shown")
        }
    }
}
