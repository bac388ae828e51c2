# SPDX-License-Identifier: MIT
"""`dorix --check-page FILE` in the device sandbox: the page is loaded with its services and
its QML errors and warnings make the exit status, while the device is left as it was: no
queue, queue message, status file, backlight, mixer, sound, shell command, log line or byte of
the attribute window."""

import os
import re
import struct

import pytest

from dorixsim.sandbox import ATTR_WINDOW_SIZE

CHECKED = "/apps/uiapp/check.qml"
BACKLIGHT = "/sys/devices/platform/davinci_pwm0.0/backlight_duty"
ATTR_WINDOW = "/dev/fb/2"
CLICK = "/apps/uiapp/click.wav"


def click_wav():
    samples = [((i * 37) % 30000 + 1) * (-1 if i % 2 else 1) for i in range(400)]
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
    data = struct.pack("<%dh" % len(samples), *samples)
    inner = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
             + b"data" + struct.pack("<I", len(data)) + data)
    return b"RIFF" + struct.pack("<I", len(inner)) + inner


def page(body):
    return "import QtQuick 2.0\nRectangle {\n    width: 640; height: 480\n%s}\n" % body


def check(make_device, text, **kwargs):
    dev = make_device(pages={"check.qml": text}, args=("--check-page", CHECKED), **kwargs)
    dev.start(wait_ready=False)
    return dev, dev.wait_exit(timeout=60), dev.stderr()


def dorix_lines(stderr):
    return [line for line in stderr.splitlines() if line.startswith("dorix:")]


GOOD = page("""    function handleSignal(data) { shown.text = data }
    Text { id: shown; text: plimConfig.getStr("ui.title") + plimSystem.getIpAddr() }
    ListView { anchors.fill: parent; model: 3; delegate: Text { text: index } }
""")


# The same page through the module's singletons.
GOOD_MODULE = "import vond.plim 1.0\n" + GOOD.replace("plimConfig", "PlimConfig").replace(
    "plimSystem", "PlimSystem")


@pytest.mark.parametrize("text", [GOOD, GOOD_MODULE], ids=["context properties", "module"])
def test_good_page_passes_silently(make_device, text):
    dev, status, stderr = check(make_device, text, ui_conf="ui.title = Door\n")
    assert status == 0, stderr
    assert dorix_lines(stderr) == []
    assert "file:///" not in stderr, stderr


def module_page(body):
    return "import vond.plim 1.0\n" + page(body)


@pytest.mark.parametrize("text, where, what", [
    # The unclosed function is found at the end of the file.
    (page("    function handleSignal(data) {\n"), "check.qml:6", "Expected token"),
    (page("    function handleSignal(data) {}\n    Rectangel {}\n"), "check.qml:5",
     "Rectangel is not a type"),
    (page("    function handleSignal(data) {}\n"
          "    Component.onCompleted: plimSystem.exce(\"touch /tmp/x\")\n"),
     "check.qml:5", "exce"),
    (module_page("    function handleSignal(data) {}\n"
                 "    Component.onCompleted: PlimSystem.exce(\"touch /tmp/x\")\n"),
     "check.qml:6", "exce"),
    (page("    function handleSignal(data) {}\n"
          "    Component.onCompleted: Qt.callLater(function () { plimMedia.playClick() })\n"),
     "check.qml:5", "playClick"),
    (page("    function handleSignal(data) {}\n"
          "    Text { text: plimConfig.getStr(\"ui.title\").lenght.toFixed(0) }\n"),
     "check.qml:5", "TypeError"),
    (page("    Text { text: \"no handleSignal\" }\n"), "check.qml", "handleSignal"),
    (page("    function handleSignal(data) {}\n    PlimAddrModel { id: book }\n"),
     "check.qml:5", "PlimAddrModel is not a type"),
], ids=["syntax", "unknown type", "misspelt method", "misspelt singleton method",
        "misspelt later", "type error", "no handleSignal", "module not imported"])
def test_faulty_page_fails_and_names_the_place(make_device, text, where, what):
    dev, status, stderr = check(make_device, text)
    assert status == 1, stderr
    assert where in stderr and what in stderr, stderr
    assert "dorix: %s:" % CHECKED in stderr, stderr
    assert not dev.exists("/tmp/x")


def test_missing_file_fails(make_device):
    dev = make_device(pages={"main.qml": GOOD}, args=("--check-page", "/apps/uiapp/none.qml"))
    dev.start(wait_ready=False)
    assert dev.wait_exit(timeout=60) == 1
    assert "dorix: /apps/uiapp/none.qml:" in dev.stderr()


def test_check_leaves_the_device_alone(make_device):
    text = page("""    function handleSignal(data) {}
    Component.onCompleted: {
        plimSystem.exec("touch /tmp/x")
        plimSystem.setBrightness(3)
        plimSystem.sendPhoneMsg("dial 100")
        plimSystem.setDisplay("video")
        plimSystem.logi("checked")
        plimMedia.setClickSound("%s")
        plimMedia.playClickSound()
        plimMedia.setSpeakerVolume("7")
    }
""" % CLICK)
    dev, status, stderr = check(make_device, text, files={CLICK: click_wav()})
    assert status == 0, stderr
    assert not dev.exists("/tmp/x")
    assert dev.read(BACKLIGHT) == b""
    assert dev.queue_messages(0) == [] and dev.queue_messages(5) == []
    assert "/DorixCmdQ" not in dev.mqueues_seen()
    assert dev.amixer_calls() == []
    assert dev.pcm_output() == b""
    assert [m for _, m in dev.syslog() if "checked" in m] == []
    assert dev.status_file() is None
    assert b"ok" not in dev.status_history()
    # The sandbox fills the attribute window with a byte the display code never writes.
    assert dev.attr_untouched()
    assert len(dev.read(ATTR_WINDOW)) == ATTR_WINDOW_SIZE


def test_every_load_error_is_reported(make_device):
    # Qt prints a missing module twice over; the count is of different errors.
    text = "import Nope 1.0\nimport Nada 1.0\n" + page("    function handleSignal(data) {}\n")
    _, status, stderr = check(make_device, text)
    assert status == 1, stderr
    assert 'module "Nope" is not installed' in stderr, stderr
    assert 'module "Nada" is not installed' in stderr, stderr
    assert dorix_lines(stderr) == ["dorix: %s: the page cannot be loaded: 2 error(s)" % CHECKED]


# ---- pages written for QtQuick 1 ----------------------------------------------------------------

def quick1_page(body):
    return "import QtQuick 1.1\nRectangle {\n    width: 640; height: 480\n%s}\n" % body


def test_quick1_page_passes_silently(make_device):
    body = """    function handleSignal(data) { shown.text = data }
    Text { id: shown; text: plimConfig.getStr("ui.title") }
    MouseArea { anchors.fill: parent; onClicked: shown.text = mouse.x }
    ListView { anchors.fill: parent; highlightMoveSpeed: 50; model: VisualItemModel { Text { text: "a" } } }
"""
    dev, status, stderr = check(make_device, quick1_page(body), ui_conf="ui.title = Door\n")
    assert status == 0, stderr
    assert dorix_lines(stderr) == [], stderr
    assert "QtQuick" not in stderr, stderr


# Each error names the author's file, line and column (where Qt gives a column), although the
# text Qt ran was translated: here each line has a relative URL before the fault, which the
# translation lengthens.
@pytest.mark.parametrize("body, place, what", [
    ("    function handleSignal(data) {}\n    Image { source: \"a.png\"; width: nosuch }\n",
     (5, 30), "nosuch is not defined"),
    ("    function handleSignal(data) {}\n    Image { source: \"a.png\"; Rectangel {} }\n",
     (5, 30), "Rectangel is not a type"),
    ("    function handleSignal(data) {}\n    Image { source: \"a.png\"; x: \"text\" }\n",
     (5, 33), "number expected"),
], ids=["reference error", "unknown type", "wrong value"])
def test_quick1_errors_name_the_authors_place(make_device, body, place, what):
    _, status, stderr = check(make_device, quick1_page(body))
    assert status == 1, stderr
    lines = [line for line in stderr.splitlines() if what in line]
    at = re.compile(r"file:///apps/uiapp/check\.qml:%d(:%d)?: " % place)
    assert lines and all(at.search(line) for line in lines), stderr


@pytest.mark.parametrize("files, line", [
    ({"check.qml": "import QtQuick 1.0\nimport Qt.labs.particles 1.0\nItem {}\n"},
     '/apps/uiapp/check.qml:2:1: module "Qt.labs.particles" (Qt 4\'s particle system) was part '
     'of Qt 4 and cannot run here'),
    ({"check.qml": "import QtQuick 1.0\nimport \"widgets\"\nItem {}\n",
      "widgets/qmldir": "plugin qtwidgets\n",
      "widgets/libqtwidgets.so": "\x7fELF...libQtDeclarative.so.4\x00libQtCore.so.4\x00"},
     '/apps/uiapp/check.qml:2:1: "widgets" holds the C++ plugin libqtwidgets.so, built for Qt '
     '4, which cannot run here'),
], ids=["Qt 4 labs module", "Qt 4 C++ plugin"])
def test_quick1_what_cannot_run_is_named_once(make_device, files, line):
    dev = make_device(pages=files, args=("--check-page", CHECKED))
    dev.start(wait_ready=False)
    status, stderr = dev.wait_exit(timeout=60), dev.stderr()
    assert status == 1, stderr
    assert dorix_lines(stderr).count("dorix: " + line) == 1, stderr


GUIDE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                     "docs", "page-api.md")
QUICK1_EXAMPLE = os.path.join(os.path.dirname(GUIDE), "examples", "quick1")


def test_quick1_guide_example_is_its_page_and_passes(make_device):
    with open(GUIDE) as f:
        blocks = re.findall(r"<!-- quick1 example: (\S+) -->\n```qml\n(.*?)```", f.read(), re.S)
    assert [name for name, _ in blocks] == ["docs/examples/quick1/main.qml"]
    with open(os.path.join(QUICK1_EXAMPLE, "main.qml")) as f:
        page_lines = iter([line.strip() for line in f])
    missing = [line for line in blocks[0][1].splitlines()
               if line.strip() and line.strip() not in page_lines]
    assert not missing, missing
    dev = make_device(page_dir=QUICK1_EXAMPLE, args=("--check-page", "/apps/uiapp/main.qml"),
                      ui_conf="ui.title = Door\n")
    dev.start(wait_ready=False)
    status, stderr = dev.wait_exit(timeout=60), dev.stderr()
    assert status == 0, stderr
    assert dorix_lines(stderr) == [], stderr
