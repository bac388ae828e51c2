# SPDX-License-Identifier: MIT
"""Pages written for QtQuick 1 (`import QtQuick 1.0` / `1.1`, `import Qt 4.7`) run unmodified:
the corpus of tests/quick1 and Qt's own examples load and pass `dorix --check-page` without a
warning of their own, draw the same pixels as their hand-ported QtQuick 2 twins, work by touch
with the device's services, and name the page author's file, line and column in their errors.
Each fixture of tests/quick1/fixtures shows one behaviour that QtQuick 1 had and Qt 5/6 dropped
or changed."""

import os
import re
import shutil

import pytest

from dorixsim import images
from dorixsim.callpage import PageCaller

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
QUICK1 = os.path.join(ROOT, "tests", "quick1")
CORPUS = os.path.join(QUICK1, "corpus")
TWINS = os.path.join(QUICK1, "twins")
FIXTURES = os.path.join(QUICK1, "fixtures")
UPSTREAM = os.path.join(QUICK1, "upstream")
PAGES = "/apps/uiapp/"
BACKLIGHT = "/sys/devices/platform/davinci_pwm0.0/backlight_duty"
UI_CONF = "ui.title = Front door\n"

CORPUS_PAGES = sorted(name for name in os.listdir(CORPUS) if name.endswith(".qml"))
# Qt's examples (tests/quick1/upstream/README.md): folder and page.
UPSTREAM_PAGES = [("package", "view.qml"), ("visualitemmodel", "visualitemmodel.qml"),
                  ("dynamiclist", "dynamiclist.qml")]
TWIN_PAGES = sorted(name for name in os.listdir(TWINS) if name.endswith(".qml"))

# What Qt prints about a page: a location in a page file, a URL, an engine error or warning.
QML_WARNING = re.compile(r"^qt\.qml\.|\.(qml|js):\d+|file://|qrc:/|\bQML\b|TypeError|ReferenceError|"
                         r"SyntaxError|is not installed|Cannot assign|Unable to assign|"
                         r"^XMLHttpRequest|Unsupported image format|Parameter \"\w+\" is not declared")


def qml_warnings(stderr):
    return [line for line in stderr.splitlines()
            if not line.startswith("qml: ") and QML_WARNING.search(line)]


def page_folder(tmp_path, source, page=None, overlay=None, quick2=False):
    """A copy of the page folder `source` (with the files of `overlay` over it) for
    /apps/uiapp/; `page` is also copied to main.qml beside it, so that its relative URLs mean
    the same. quick2: every QtQuick 1 import line made a QtQuick 2.0 one, nothing else."""
    dest = tmp_path / ("pages-%d" % len(list(tmp_path.glob("pages-*"))))
    shutil.copytree(source, dest)
    if overlay:
        shutil.copytree(overlay, dest, dirs_exist_ok=True)
    if page and page != "main.qml":
        shutil.copy(dest / page, dest / "main.qml")
    if quick2:
        for path in dest.rglob("*.qml"):
            text = path.read_text()
            path.write_text(re.sub(r"^import (QtQuick 1\.[01]|Qt 4\.7)$", "import QtQuick 2.0",
                                   text, flags=re.M))
    return dest


def check_page(make_device, folder, page):
    dev = make_device(page_dir=str(folder), ui_conf=UI_CONF,
                      args=("--check-page", PAGES + page))
    dev.start(wait_ready=False)
    status = dev.wait_exit(timeout=90)
    return status, dev.stderr()


def dorix_findings(stderr):
    return [line for line in stderr.splitlines() if line.startswith("dorix:")]


# ---- every page checks clean and loads clean ------------------------------------------------

ALL_PAGES = ([pytest.param(CORPUS, page, None, id="corpus/" + page) for page in CORPUS_PAGES]
             + [pytest.param(os.path.join(UPSTREAM, folder), page, None,
                             id="upstream/%s/%s" % (folder, page))
                for folder, page in UPSTREAM_PAGES]
             + [pytest.param(CORPUS, page, TWINS, id="twin/" + page) for page in TWIN_PAGES])


def is_upstream(source):
    return source.startswith(UPSTREAM)


@pytest.mark.parametrize("source, page, overlay", ALL_PAGES)
def test_page_passes_the_page_check(make_device, tmp_path, source, page, overlay):
    folder = page_folder(tmp_path, source, overlay=overlay)
    status, stderr = check_page(make_device, folder, page)
    assert qml_warnings(stderr) == [], stderr
    if is_upstream(source):
        # Qt's examples were not written for this device: the one finding they may have is
        # the missing handleSignal(data), which only a device page needs.
        assert dorix_findings(stderr) == [
            "dorix: %s%s: the page's root object has no function handleSignal(data)"
            % (PAGES, page),
            "dorix: %s%s: page check failed: 1 problem(s)" % (PAGES, page)], stderr
    else:
        assert status == 0, stderr
        assert dorix_findings(stderr) == [], stderr


@pytest.mark.parametrize("source, page, overlay", ALL_PAGES)
def test_page_loads_on_the_device(make_device, tmp_path, source, page, overlay):
    folder = page_folder(tmp_path, source, page, overlay=overlay)
    dev = make_device(page_dir=str(folder), ui_conf=UI_CONF)
    dev.start()
    assert dev.status_file() == b"ok"
    if not is_upstream(source):
        # A command through the bridge to the page, and its answer: what the page did up to
        # then has been printed.
        before = len(dev.page_log())
        dev.send_cmd(b"qml 1")
        dev.wait_page_log(lambda line: len(dev.page_log()) > before, timeout=10)
    assert qml_warnings(dev.stderr()) == [], dev.stderr()
    assert "dorix: QML error!" not in dev.stderr()


# ---- a QtQuick 1 page and its QtQuick 2 twin draw the same screen -------------------------

def settled_screen(dev, timeout=20):
    """The framebuffer once two reads 300 ms apart agree (the page has drawn and stopped)."""
    reads = []

    def settled():
        reads[:] = reads[-1:] + [dev.read("/dev/fb0")]
        return reads[1] if len(reads) == 2 and reads[0] == reads[1] and any(reads[1]) else None

    return dev.wait_until(settled, timeout=timeout, what="the screen to settle", interval=0.3)


def shown(make_device, folder):
    dev = make_device(page_dir=str(folder), ui_conf=UI_CONF, display="fb")
    dev.start()
    screen = settled_screen(dev)
    return dev, screen


@pytest.mark.parametrize("page", TWIN_PAGES)
def test_quick1_page_draws_as_its_twin(make_device, tmp_path, page):
    dev1, original = shown(make_device, page_folder(tmp_path, CORPUS, page))
    dev2, twin = shown(make_device, page_folder(tmp_path, CORPUS, page, overlay=TWINS))
    if original != twin:
        dev1.screenshot(tmp_path / "quick1.png")
        dev2.screenshot(tmp_path / "twin.png")
        differing = sum(1 for i in range(0, len(twin), 4) if original[i:i + 4] != twin[i:i + 4])
        pytest.fail("%d pixels differ (screens in %s)" % (differing, tmp_path))


# Qt's examples draw what their QML says: points where nothing moves or is written, and the
# colour the page names there.
UPSTREAM_DRAWN = [
    pytest.param("dynamiclist", "dynamiclist.qml",
                 [((3, 3), "#343434"), ((496, 396), "#343434")], id="dynamiclist"),
    pytest.param("visualitemmodel", "visualitemmodel.qml",
                 [((5, 5), "#fffef0"), ((234, 250), "#fffef0"), ((5, 300), "#808080")],
                 id="visualitemmodel"),
    # The list's rows (lightsteelblue) on the left, the grid's empty cells (white) on the right.
    pytest.param("package", "view.qml",
                 [((3, 3), "#b0c4de"), ((196, 196), "#b0c4de"), ((396, 196), "#ffffff")],
                 id="package"),
]


@pytest.mark.parametrize("folder, page_file, points", UPSTREAM_DRAWN)
def test_qt_example_draws(make_device, tmp_path, folder, page_file, points):
    dev, screen = shown(make_device, page_folder(tmp_path, os.path.join(UPSTREAM, folder),
                                                 page_file))
    width, height = 640, 480
    rows = images.xrgb_rows(screen, width, height)
    seen = {point: "#%02x%02x%02x" % images.pixel(rows, *point) for point, _ in points}
    if seen != dict(points):
        dev.screenshot(tmp_path / "screen.png")
    assert seen == dict(points), "screen in %s" % tmp_path


# ---- touch, signals and the device's services ----------------------------------------------

@pytest.fixture
def intercom(make_device, tmp_path):
    folder = page_folder(tmp_path, CORPUS, "intercom.qml")
    dev = make_device(page_dir=str(folder), ui_conf=UI_CONF, display="fb")
    dev.start()
    dev.wait_page_log("intercom ready true Front door")
    return dev


def test_quick1_buttons_work_by_touch(intercom):
    dev = intercom
    dev.tap(80, 90)  # "Open": the first button of the row at (20, 60), 120 x 60 each
    line = dev.wait_page_log(lambda l: l.startswith("button Open at "))
    x, y = (float(v) for v in line[len("button Open at "):].split(","))
    assert 50 <= x <= 70 and 20 <= y <= 40, line
    dev.wait_queue_message(0, b"door open")
    dev.tap(344, 90)  # "Light"
    dev.wait_page_log(lambda l: l.startswith("button Light at "))
    dev.wait_until(lambda: dev.read(BACKLIGHT) != b"", timeout=5, what="the backlight level")
    assert qml_warnings(dev.stderr()) == [], dev.stderr()


def test_quick1_list_works_by_touch(intercom):
    dev = intercom
    # The first section heading, then the first row (Reception), 44 px high.
    dev.tap(200, 140 + 40)
    line = dev.wait_page_log(lambda l: l.startswith("dial "))
    assert line == "dial Reception 100"
    dev.wait_queue_message(0, b"dial 100")
    # Every name has a heading of its own: the third row is below three headings.
    dev.tap(200, 140 + 40 + 64 * 2)
    second = dev.wait_page_log(lambda l: l.startswith("dial ") and l != line)
    assert second == "dial Side Gate 102"
    dev.wait_queue_message(0, b"dial 102")
    assert qml_warnings(dev.stderr()) == [], dev.stderr()


# Qt's examples, unmodified, driven by touch. A QtQuick 1 page of ours loads the example and
# reports what its views hold and where a text is on the screen; the test taps there.
UPSTREAM_HOST = """import QtQuick 1.0
Item {
    width: 640; height: 480
    Loader { id: example; source: "%s" }
    function find(item, wanted) {
        if (wanted(item))
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = find(item.children[i], wanted)
            if (found)
                return found
        }
        return null
    }
    function where(text) {
        var item = find(example.item, function (i) { return i.visible && i.text === text })
        if (!item)
            return null
        var centre = item.mapToItem(null, item.width / 2, item.height / 2)
        return [Math.round(centre.x), Math.round(centre.y)]
    }
    function list() {
        var view = find(example.item, function (i) { return i.highlightRangeMode !== undefined })
        var rows = []
        for (var i = 0; view.model.setProperty && i < view.count; ++i)
            rows.push(view.model.get(i).name + " " + view.model.get(i).cost)
        return { count: view.count, current: view.currentIndex, rows: rows }
    }
    function handleSignal(data) {
        var m = /^(\\d+) (\\S+) ?(.*)$/.exec("" + data)
        if (m)
            console.log("done " + m[1] + " " + JSON.stringify(m[2] == "where" ? where(m[3]) : list()))
    }
}
"""

FRUIT = ["Apple 2.45", "Banana 1.95", "Cumquat 3.25", "Durian 9.95"]


def tap_text(dev, page, text):
    point = page.call("where", text)
    assert point, "no %r on the screen" % text
    dev.tap(*point)


def swipe_left(dev, page, text):
    x, y = page.call("where", text)
    dev.swipe(x + 80, y, x - 80, y, ms=150, steps=6)


# (folder, page, what the finger does, what the example holds afterwards: its list view's
# rows, current index and row count, or where a text has gone).
UPSTREAM_TOUCH = [
    pytest.param("dynamiclist", "dynamiclist.qml",
                 [(tap_text, "Add an item")],
                 {"rows": FRUIT + ["Pizza Margarita 5.95"]}, id="dynamiclist-add"),
    pytest.param("dynamiclist", "dynamiclist.qml",
                 [(tap_text, "Add an item"), (tap_text, "Remove all items")],
                 {"rows": [], "count": 0}, id="dynamiclist-remove-all"),
    pytest.param("visualitemmodel", "visualitemmodel.qml",
                 [(swipe_left, "Page 1")], {"current": 1}, id="visualitemmodel-flick"),
    # The third of the page dots, 5 px apart by 20 px, centred in the bar below the view.
    pytest.param("visualitemmodel", "visualitemmodel.qml",
                 [(lambda dev, page, point: dev.tap(*point), (145, 305))], {"current": 2},
                 id="visualitemmodel-dot"),
    # A tap on a row of the list sends it into the grid beside it.
    pytest.param("package", "view.qml", [(tap_text, "Two")], {"where Two": lambda p: p[0] > 200},
                 id="package-list-to-grid"),
]


@pytest.mark.parametrize("folder, page_file, steps, expected", UPSTREAM_TOUCH)
def test_qt_example_works_by_touch(make_device, tmp_path, folder, page_file, steps, expected):
    pages = page_folder(tmp_path, os.path.join(UPSTREAM, folder))
    (pages / "main.qml").write_text(UPSTREAM_HOST % page_file)
    dev = make_device(page_dir=str(pages), ui_conf="ui.page.home = main\n")
    dev.start()
    page = PageCaller(dev)
    for step, arg in steps:
        step(dev, page, arg)
    # Animations and the flick take their time: the state is asked for until it has come.
    seen = {}

    def state_reached():
        seen.clear()
        seen.update(page.call("list"))
        seen.update({key: page.call("where", key.split(" ", 1)[1])
                     for key in expected if key.startswith("where ")})
        return all(value(seen[key]) if callable(value) else seen[key] == value
                   for key, value in expected.items())
    dev.wait_until(state_reached, what="the example's state %s" % expected, detail=lambda: seen)
    assert qml_warnings(dev.stderr()) == [], dev.stderr()


def test_quick1_page_gets_the_phone_process_signals(intercom):
    dev = intercom
    dev.send_cmd(b"call start")
    line = dev.wait_page_log(lambda l: l.startswith("signal call start ip "))
    assert line.split(" ip ")[1] != ""
    dev.send_cmd(b"qml door 7")
    dev.wait_page_log(lambda l: l.startswith("signal door 7 ip "))
    assert qml_warnings(dev.stderr()) == [], dev.stderr()


# ---- one fixture for each behaviour of QtQuick 1 -------------------------------------------

@pytest.mark.parametrize("fixture, expected", [pytest.param(f, e, id=f) for f, e in [
    # A component's root Image resolves its source beside the component's file.
    ("relurl_root", "relurl-root true 40"),
    # A string handed to `property alias image: img.source` resolves beside its writer.
    ("relurl_alias", "relurl-alias true 64"),
    ("visual_models", "visual-models 3 3 2 2"),
    # XPath queries, string() steps and a namespaced attribute.
    ("xml_model", "xml-model 2 Water off l.png"),
    ("layout_item", "layout-item 120 80"),
    # FontLoader.name written by the page.
    ("font_name", "font-name DejaVu Sans true"),
    ("highlight_speed", "highlight-speed 123 45"),
    # Qt's SVG image plugin.
    ("svg_image", "svg-image true 64x64"),
    # createQmlObject with `import QtQuick 1.0` in its string; Qt.include in page and script.
    ("dynamic_import", "dynamic-import 33 15 18"),
    # Found by the corpus on Qt 6: RegExpValidator is gone, local XMLHttpRequest reads are off.
    ("regexp_validator", "regexp-validator true false"),
    ("xhr_file", "xhr-file Lift out of order"),
    # Signal handlers (run by the command "qml Anna"): an animation object given as a handler
    # (Qt 6 warns), a handler property of Connections (Qt 5.15 and 6 warn).
    ("handler_object", "handler-object added Anna"),
    ("connections_handler", "connections-handler Anna"),
]])
def test_quick1_behaviour(make_device, tmp_path, fixture, expected):
    folder = page_folder(tmp_path, os.path.join(FIXTURES, fixture))
    dev = make_device(page_dir=str(folder))
    dev.start()
    dev.send_cmd(b"qml Anna")
    assert dev.wait_page_log(lambda l: l.startswith(expected.split(" ")[0] + " "),
                             timeout=10) == expected
    assert qml_warnings(dev.stderr()) == [], dev.stderr()


def test_injected_signal_parameters(make_device, tmp_path):
    folder = page_folder(tmp_path, os.path.join(FIXTURES, "signal_params"))
    dev = make_device(page_dir=str(folder), display="fb")
    dev.start()
    dev.tap(300, 200)
    pressed = dev.wait_page_log(lambda l: l.startswith("pressed "))
    clicked = dev.wait_page_log(lambda l: l.startswith("clicked "))
    x, y = (float(v) for v in pressed.split()[1:3])
    assert abs(x - 300) <= 3 and abs(y - 200) <= 3, pressed
    assert clicked.endswith(" true"), clicked
    dev.send_cmd(b"qml left")
    assert dev.wait_page_log(lambda l: l.startswith("turned ")) == "turned left"
    # Qt 6 warns at every call of a handler that uses a parameter it did not declare.
    assert qml_warnings(dev.stderr()) == [], dev.stderr()


def test_offline_storage_survives_a_restart(make_device, tmp_path):
    folder = page_folder(tmp_path, os.path.join(FIXTURES, "storage"))
    workdir = tmp_path / "device"
    for visit in (1, 2):
        dev = make_device(page_dir=str(folder), workdir=str(workdir))
        dev.start()
        # The device's files, its captured output among them, are those of the first start.
        dev.wait_page_log("storage visits %d" % visit)
        assert [l for l in dev.page_log() if l.startswith("storage ")] == [
            "storage visits %d" % n for n in range(1, visit + 1)]
        assert qml_warnings(dev.stderr()) == [], dev.stderr()
        dev.stop()
    # The database lies elsewhere: the page folder on the device is never written.
    uiapp = workdir / "root" / "apps" / "uiapp"
    assert sorted(p.name for p in uiapp.iterdir()) == ["main.qml", "user"]
    assert sorted(p.name for p in (uiapp / "user").iterdir()) == ["slides"]


# ---- errors name the page author's file, line and column ----------------------------------

LOCATION = re.compile(r"(?:file://)?(/[\w./-]+\.(?:qml|js)):(\d+)(?::(\d+))?")


def locations(stderr):
    return {(m.group(1), m.group(2), m.group(3)) for m in LOCATION.finditer(stderr)}


@pytest.mark.parametrize("page", ["syntax.qml", "binding.qml", "component.qml"])
@pytest.mark.parametrize("how", ["check", "device"])
def test_errors_name_the_original_file(make_device, tmp_path, page, how):
    """The QtQuick 1 page's errors name the same file, line and column as those of the same
    page with only its import lines made QtQuick 2 ones (so every line and column is kept)."""
    found = []
    for quick2 in (False, True):
        folder = page_folder(tmp_path, os.path.join(FIXTURES, "broken"), page, quick2=quick2)
        if how == "check":
            _, stderr = check_page(make_device, folder, page)
        else:
            dev = make_device(page_dir=str(folder))
            dev.start(wait_ready=False)
            if page == "syntax.qml":
                dev.wait_exit(timeout=30)
            else:
                dev.wait_ready()
                dev.wait_stderr(".qml:")
            stderr = dev.stderr()
            # The same places reach the system log.
            dev.wait_syslog(".qml:")
            logged = "\n".join(m for _, m in dev.syslog())
            assert locations(logged) == locations(stderr), logged
        found.append((locations(stderr), stderr))
    (quick1, text1), (quick2, text2) = found
    assert quick2, text2
    assert quick1 == quick2, "QtQuick 1:\n%s\nQtQuick 2:\n%s" % (text1, text2)
    assert all(path.startswith(PAGES) for path, _, _ in quick1), text1
    if how == "device" and page == "syntax.qml":
        assert "dorix: QML error!" in text1
