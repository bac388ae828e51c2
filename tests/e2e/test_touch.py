# SPDX-License-Identifier: MIT
"""The touch screen in the real process, in the device sandbox: a serial controller at
/dev/ttyS1 read through the device's /etc/ts.conf and /etc/pointercal. Tests state screen
points; the sandbox turns each into the controller's raw point through the inverse of the
calibration file it holds, so a press lands on the stated point only if the process applies
that calibration, and lands on the page only if its window covers the screen from (0, 0)."""

import os
import re

import pytest

from dorixsim.callpage import PageCaller, call_page
from dorixsim.sandbox import DEMO_PAGES

BACKLIGHT = "/sys/devices/platform/davinci_pwm0.0/backlight_duty"

# Every press, release and click of a full-screen mouse area, at its own coordinates.
TAP_PAGE = call_page(r"""
        case "geometry":
            var w = Window.window
            var origin = mapToItem(null, 0, 0)
            return {window: [w.x, w.y, w.width, w.height], fullScreen:
                    w.visibility === Window.FullScreen, screen: [Screen.width, Screen.height],
                    root: [origin.x, origin.y, width, height]}
""", imports="import QtQuick.Window 2.10\n", members=r"""    MouseArea {
        // The whole window: the root item keeps its own size on a larger screen.
        width: Window.window ? Window.window.width : parent.width
        height: Window.window ? Window.window.height : parent.height
        onPressed: function(mouse) { console.log("touch press " + mouse.x + " " + mouse.y) }
        onReleased: function(mouse) { console.log("touch release " + mouse.x + " " + mouse.y) }
        onClicked: function(mouse) { console.log("touch click " + mouse.x + " " + mouse.y) }
        onDoubleClicked: function(mouse) {
            console.log("touch doubleclick " + mouse.x + " " + mouse.y)
        }
    }
""")

TOUCH_LINE = re.compile(r"^touch (press|release|click) (-?[\d.]+) (-?[\d.]+)$")


def touches(dev, kind):
    """The points of every logged press, release or click, in order."""
    out = []
    for line in dev.page_log():
        m = TOUCH_LINE.match(line)
        if m and m.group(1) == kind:
            out.append((float(m.group(2)), float(m.group(3))))
    return out


def wait_touches(dev, kind, count, timeout=5):
    dev.wait_page_log(lambda _: len(touches(dev, kind)) >= count, timeout=timeout)
    return touches(dev, kind)


def near(point, expected):
    return abs(point[0] - expected[0]) <= 1 and abs(point[1] - expected[1]) <= 1


def start_tap_page(make_device, **kwargs):
    dev = make_device(pages={"main.qml": TAP_PAGE}, ui_conf="ui.page.home = main\n", **kwargs)
    dev.start()
    return dev, PageCaller(dev)


# ---- the sandbox's controller, as tslib's own reader sees it --------------------------------------

TS_PRINT_LINE = re.compile(r"^\d+\.\d+:\s+(-?\d+)\s+(-?\d+)\s+(\d+)$")


# The sandbox's own check runs a program of the build machine, which an emulator in front of the
# product (the ARM runs) cannot start.
@pytest.mark.skipif(bool(os.environ.get("DORIX_RUNNER")),
                    reason="checks the sandbox with the build machine's ts_print")
@pytest.mark.parametrize("pointercal", [
    pytest.param("default", id="raw-range-spread-over-screen"),
    pytest.param("-25600 0 52428800 0 19200 0 65536 800 600 0\n", id="x-flipped"),
])
def test_sandbox_line_speaks_touchkit_to_tslib(make_device, tmp_path, pointercal):
    """tslib's ts_print (package libts-bin) in the product's place: what the sandbox sends is
    read as touchkit samples at the stated screen points, whatever the product does."""
    script = tmp_path / "ts_print.sh"
    script.write_text("#!/bin/sh\necho reading >&2\nexec /usr/bin/stdbuf -oL /usr/bin/ts_print\n")
    script.chmod(0o755)
    dev = make_device(pages={"main.qml": TAP_PAGE}, binary=str(script), pointercal=pointercal,
                      env={"TSLIB_TSDEVICE": "/dev/ttyS1"})
    dev.start(wait_ready=False)
    dev.wait_stderr("reading\n")
    dev.tap(100, 50)
    dev.swipe(10, 500, 40, 470, ms=60, steps=3)

    def samples():
        return [tuple(int(v) for v in m.groups())
                for m in map(TS_PRINT_LINE.match, dev.stdout().splitlines()) if m]
    dev.wait_until(lambda: len(samples()) >= 7, timeout=5, what="seven samples from ts_print",
                   detail=samples)
    assert [(x, y, p > 0) for x, y, p in samples()] == [
        (100, 50, True), (100, 50, False),
        (10, 500, True), (20, 490, True), (30, 480, True), (40, 470, True), (40, 470, False)]
    dev.signal(15)
    dev.wait_exit()


# ---- where a tap lands -------------------------------------------------------------------------

# Calibration files; each row taps the points below that its raw range reaches.
CALIBRATIONS = [
    pytest.param("1 0 0 0 1 0 1\n", id="raw-is-screen"),
    pytest.param("default", id="raw-range-spread-over-screen"),
    pytest.param("32768 0 3276800 0 32768 6553600 65536\n", id="half-scale-offset"),
    pytest.param("-25600 0 52428800 0 19200 0 65536 800 600 0\n", id="x-flipped"),
    pytest.param("0 25600 0 19200 0 0 65536\n", id="axes-swapped"),
]
POINTS = [(100, 120), (320, 240), (630, 470), (123, 456), (799, 599)]


@pytest.mark.parametrize("pointercal", CALIBRATIONS)
def test_tap_lands_on_the_calibrated_point(make_device, pointercal):
    dev, _ = start_tap_page(make_device, pointercal=pointercal)
    cal = dev.calibration()
    points = []
    for point in POINTS:
        try:
            cal.to_raw(*point)
        except ValueError:
            continue  # outside what this calibration reaches
        points.append(point)
    assert len(points) >= 3
    for n, point in enumerate(points, 1):
        dev.tap(*point)
        clicks = wait_touches(dev, "click", n)
        assert near(clicks[-1], point), (point, clicks[-1])
    assert len(touches(dev, "press")) == len(points)
    for kind in ("press", "release", "click"):
        got = touches(dev, kind)
        assert all(near(p, e) for p, e in zip(got, points)), (kind, got, points)


def test_window_covers_the_screen_from_its_corner(make_device):
    dev, page = start_tap_page(make_device)
    geometry = page.call("geometry")
    width, height = geometry["screen"]
    assert geometry["fullScreen"]
    assert geometry["window"] == [0, 0, width, height]
    assert geometry["root"][:2] == [0, 0]
    # The screen's far corner reaches the page too.
    dev.tap(width - 1, height - 1)
    assert near(wait_touches(dev, "click", 1)[0], (width - 1, height - 1))


def test_burst_of_taps_arrives_whole_and_in_order(make_device):
    # A hundred taps written back to back: more samples than one wake of the reader takes.
    dev, _ = start_tap_page(make_device)
    points = [(10 + 5 * i, 20 + 3 * i) for i in range(100)]
    dev.touch_events([(0, x, y, touched) for x, y in points for touched in (True, False)])
    # Each tap a press and a release; taps this close in time and place pair up as a mouse's
    # would, into a click and a double-click.
    releases = wait_touches(dev, "release", len(points), timeout=15)
    assert touches(dev, "press") == releases
    assert len(releases) == len(points)
    assert all(near(r, p) for r, p in zip(releases, points)), releases


def test_finger_down_when_the_line_hangs_up_is_lifted(make_device):
    # Otherwise the page would keep a button pressed for good.
    dev, page = start_tap_page(make_device)
    dev.touch_events([(0, 300, 200, True)])
    wait_touches(dev, "press", 1)
    dev.hangup_touch()
    assert near(wait_touches(dev, "release", 1)[0], (300, 200))
    dev.wait_syslog("[touch] touch device /dev/ttyS1 hung up; touch is off")
    assert page.call("geometry")["fullScreen"]


@pytest.mark.parametrize("gap,double", [(0.1, True), (0.7, False)], ids=["quick", "slow"])
def test_double_tap_is_a_double_click(make_device, gap, double):
    # Touch reaches the page through QGuiApplication, as a mouse does: two quick taps at one
    # place are a double-click, two slow ones two clicks.
    dev, _ = start_tap_page(make_device)
    dev.touch_events([(0, 300, 200, True), (0.05, 300, 200, False),
                      (gap, 301, 201, True), (0.05, 301, 201, False)])
    wait_touches(dev, "release", 2)
    dev.tap(600, 400)
    wait_touches(dev, "release", 3)
    doubles = [l for l in dev.page_log() if l.startswith("touch doubleclick ")]
    assert doubles == (["touch doubleclick 301 201"] if double else []), doubles


# ---- drags and taps in a list --------------------------------------------------------------------

LIST_PAGE = call_page(r"""
        case "contentY": return list.contentY
""", members=r"""    ListView {
        id: list
        anchors.fill: parent
        model: 60
        delegate: Rectangle {
            width: list.width; height: 40
            color: index % 2 ? "#222a33" : "#1d242c"
            MouseArea {
                anchors.fill: parent
                onClicked: console.log("clicked " + index)
            }
        }
        onMovementStarted: console.log("moving from " + contentY)
        onMovementEnded: console.log("moved to " + contentY)
    }
""")


def test_drag_scrolls_a_list_and_a_short_tap_clicks(make_device):
    dev = make_device(pages={"main.qml": LIST_PAGE}, ui_conf="ui.page.home = main\n")
    dev.start()
    page = PageCaller(dev)

    # A finger that wanders less than the drag distance (4 px) still taps: row 2 (y 80..119).
    dev.touch_events([(0, 200, 100, True), (0.03, 202, 101, True), (0.03, 203, 102, False)])
    dev.wait_page_log("clicked 2")
    assert page.call("contentY") == 0

    # One that goes twice as far drags instead: the list takes the finger over at the move
    # after the one that passed the distance. (Qt's own default distance, 10 px, would still
    # make this a tap.)
    dev.touch_events([(0, 200, 100, True)] + [(0.03, 200, 100 - d, True) for d in (2, 4, 6, 8)]
                     + [(0.2, 200, 92, False)])
    dev.wait_page_log("moving from 0")
    dev.wait_page_log(lambda l: l.startswith("moved to "))

    dev.swipe(200, 440, 200, 60, ms=300)
    line = dev.wait_page_log(lambda l: l.startswith("moved to ") and float(l.split()[-1]) > 8)
    assert float(line.split()[-1]) >= 300
    assert page.call("contentY") == float(line.split()[-1])
    # A drag is no click.
    assert [l for l in dev.page_log() if l.startswith("clicked ")] == ["clicked 2"]


# ---- the demo pages by touch alone ---------------------------------------------------------------

def key_center(index):
    """Centre of a letter key of the demo's keypad (7 columns of 44 x 40 at 4 px, from
    (16, 180) on the screen)."""
    return 16 + (index % 7) * 48 + 22, 180 + (index // 7) * 44 + 20


SEARCH_FIELD = (180, 154)
DONE_KEY = (266, 376)
FIRST_ROW, SECOND_ROW = (100, 202), (100, 246)


def read_demo_text(name):
    with open(os.path.join(DEMO_PAGES, name)) as f:
        return f.read()


@pytest.fixture
def demo(make_device):
    dev = make_device(ui_conf=read_demo_text("ui.conf"), user_conf=read_demo_text("user.conf"),
                      display="fb")
    dev.start()
    dev.wait_page_log("page loaded: main")
    dev.wait_page_log(lambda l: l.startswith("address book ") and " loaded: " in l)
    return dev


def test_demo_dials_a_contact_when_it_is_tapped(demo):
    dev = demo
    sent = len(dev.queue_messages(0))
    dev.tap(*SECOND_ROW)
    dev.wait_page_log("dial Main Gate 101")
    dev.wait_queue_message(0, b"dial 101", since=sent)


def test_demo_keypad_search_narrows_the_list(demo, tmp_path):
    dev = demo
    dev.tap(*SEARCH_FIELD)
    dev.tap(*key_center(ord("G") - ord("A")))
    dev.wait_page_log(lambda l: l.startswith("search [G]: "))
    dev.tap(*key_center(ord("A") - ord("A")))
    # "Ga" begins a word of Main Gate, Side Gate and Garage.
    assert dev.wait_page_log(lambda l: l.startswith("search [GA]: ")) == "search [GA]: 3 found"
    dev.tap(*key_center(27))  # the backspace key
    dev.wait_page_log(lambda l: l.startswith("search [G]:"))
    dev.tap(*key_center(0))
    dev.wait_page_log("search [GA]: 3 found")
    dev.tap(*DONE_KEY)
    sent = len(dev.queue_messages(0))
    dev.tap(*SECOND_ROW)  # the narrowed list: Main Gate, Side Gate, Garage
    dev.wait_page_log("dial Side Gate 102")
    dev.wait_queue_message(0, b"dial 102", since=sent)
    dev.screenshot(tmp_path / "demo-search.png")


# Demo buttons: where they are, and what a tap leaves behind.
def backlight_is(text):
    return lambda dev: dev.read(BACKLIGHT) == text


def phone_got(text):
    return lambda dev: text in dev.queue_messages(0)


def page_logged(text):
    return lambda dev: text in dev.page_log()


VOLUME_UP, VOLUME_DOWN = (568, 264), (432, 264)

DEMO_BUTTONS = [
    # The page sets the configured volume 5 as it loads; each button steps it by one.
    pytest.param(VOLUME_UP, phone_got(b"spkvol 6"), id="volume-up"),
    pytest.param(VOLUME_DOWN, phone_got(b"spkvol 4"), id="volume-down"),
    pytest.param((568, 208), backlight_is(b"8"), id="light-up"),
    pytest.param((432, 208), backlight_is(b"6"), id="light-down"),
    pytest.param((568, 320), phone_got(b"dial 100"), id="call-desk"),
    pytest.param((432, 320), page_logged("slides open"), id="slides"),
]


@pytest.mark.parametrize("point,effect", DEMO_BUTTONS)
def test_demo_button_works_by_tap(demo, point, effect):
    dev = demo
    assert not effect(dev)
    dev.tap(*point)
    dev.wait_until(lambda: effect(dev), timeout=5, what="the button's effect")


def test_demo_volume_buttons_reach_the_phone_and_the_mixer(demo):
    dev = demo
    for point, level in ((VOLUME_UP, 6), (VOLUME_UP, 7), (VOLUME_DOWN, 6)):
        sent = len(dev.queue_messages(0))
        dev.tap(*point)
        dev.wait_queue_message(0, b"spkvol %d" % level, since=sent)
    assert [m for m in dev.queue_messages(0) if m.startswith(b"spkvol")] == [
        b"spkvol 6", b"spkvol 7", b"spkvol 6"]
    # The page set the configured 5 as it loaded.
    assert [c[-1] for c in dev.amixer_calls()] == ["107", "127", "152", "127"]


def test_demo_video_and_interface_buttons_ask_for_the_display_switch(demo):
    # The page's display switch is a command on the process's own queue.
    dev = demo
    dev.tap(432, 152)
    dev.wait_syslog("[bridge] recv cmd: <trans 0>")
    dev.tap(568, 152)
    dev.wait_syslog("[bridge] recv cmd: <trans 1>")
    assert [m for _, m in dev.syslog() if m.startswith("[bridge] recv cmd: <trans")] == [
        "[bridge] recv cmd: <trans 0>", "[bridge] recv cmd: <trans 1>"]


def test_demo_welcome_page_opens_the_interface_when_touched(make_device):
    ui_conf = read_demo_text("ui.conf").replace("ui.page.home = main", "ui.page.home = welcome")
    dev = make_device(ui_conf=ui_conf, user_conf=read_demo_text("user.conf"))
    dev.start()
    dev.wait_page_log("page loaded: welcome")
    assert "page loaded: main" not in dev.page_log()
    dev.tap(320, 240)
    dev.wait_page_log("page loaded: main")


def test_demo_slides_close_by_tap(demo):
    dev = demo
    dev.tap(432, 320)
    dev.wait_page_log("slides open")
    dev.tap(320, 444)
    dev.wait_page_log("slides closed")
