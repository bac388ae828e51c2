# SPDX-License-Identifier: MIT
"""The module "vond.plim" 1.0 in the real process: its singletons PlimConfig, PlimSystem,
PlimMedia and PlimSlideShow are the objects the context properties publish, calls through them
reach the device, and the process still ends cleanly with both in use (the services must not be
deleted by the engine as well as by the process). Pages written with the context properties
only are the rest of the suite."""

import json

PAGE = """import QtQuick 2.0
import vond.plim 1.0

Item {
    width: 640; height: 480
    function handleSignal(data) { console.log("signal:" + data) }

    PlimAddrModel { id: book }

    Component.onCompleted: {
        console.log("same " + JSON.stringify({
            config: PlimConfig === plimConfig,
            system: PlimSystem === plimSystem,
            media: PlimMedia === plimMedia,
            slideShow: PlimSlideShow === plimSlideShow
        }))
        console.log("title " + PlimConfig.getStr("ui.title"))
        PlimSystem.logi("through the singleton " + book.getCurrentCount())
    }
}
"""


def test_singletons_are_the_context_properties(make_device):
    dev = make_device(pages={"main.qml": PAGE},
                      ui_conf="ui.page.home = main\nui.title = Front door\n")
    dev.start()
    same = json.loads(dev.wait_page_log(lambda l: l.startswith("same "))[len("same "):])
    assert same == {"config": True, "system": True, "media": True, "slideShow": True}
    assert dev.wait_page_log(lambda l: l.startswith("title ")) == "title Front door"
    level, _ = dev.wait_syslog("[qml] through the singleton 0")
    assert level == 6
    assert dev.stop() == 0, dev.stderr()[-3000:]
