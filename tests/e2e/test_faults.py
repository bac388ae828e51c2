# SPDX-License-Identifier: MIT
"""Faults of the device around the real process: each device, file and queue that it uses is
missing, unreadable or refusing in turn. Every time, the interface comes up, its page still takes
the phone process's commands and reaches every service, the fault is reported in the process's
own words where it has any (and nothing else is reported), and SIGTERM ends the process with
status 0.

The sandbox runs everything as root, and root reads a file of mode 000 all the same. For the
"unreadable" cases the process is therefore started without the two capabilities that let root
pass file permissions (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), as a service whose permission
checks are in force; mode bits then refuse it as they would any other process. A directory in
the place of a file is the other way of a path that opens but cannot be read."""

import os
import re
import shlex
import shutil
import struct

import pytest

from attr_faults import ATTR_REFUSALS
from dorixsim import ATTR_FILL
from dorixsim.callpage import PageCaller, call_page
from dorixsim.sandbox import artifacts_from_env
from dorixsim.touch import DEBIAN_TS_CONF, packet

BACKLIGHT = "/sys/devices/platform/davinci_pwm0.0/backlight_duty"
BOOK = "/apps/uiapp/user/book.txt"
CLICK = "/apps/uiapp/user/click.wav"
SLIDES = "/apps/uiapp/user/slides"
SLIDE = SLIDES + "/a.png"
UI_CONF = "/apps/curapp/user/ui.conf"
USER_CONF = "/opt/vond/config/user.conf"
SENSOR = "/dev/flexio/input"
SPLASHES = ["/opt/zabu/data/splash%d.yuv" % n for n in (1, 2, 3)]
TS_CONF = "/etc/ts.conf"
REAL_BINARY = "/opt/vond/bin/dorix.real"

FILL = bytes([ATTR_FILL])           # the sandbox's fill of the attribute window

# The page logs every text it is handed; "qml <n> <op> <arg>" makes it call one service and log
# "done <n> <result as JSON>". A timer shows that its event loop runs without any command.
PAGE = call_page(r"""
        case "cfg": return plimConfig.getStr(arg)
        case "log": plimSystem.logi(arg); return null
        case "bright": plimSystem.setBrightness(parseInt(arg, 10)); return null
        case "phone": plimSystem.sendPhoneMsg(arg); return null
        case "burst":
            for (var i = 0; i < parseInt(arg, 10); ++i)
                plimSystem.sendPhoneMsg("burst " + i)
            return null
        case "vol": plimMedia.setSpeakerVolume(arg); return null
        case "click": plimMedia.setClickSound(arg); return null
        case "play": plimMedia.playClickSound(); return null
        case "book": return book.loadFromFile(arg)
        case "search": book.updateAddress(arg); return book.getCurrentCount()
        case "slides": plimSlideShow.startSlideShow(); return plimSlideShow.getNextSlide()
""", imports="import vond.plim 1.0\n", members=r"""    PlimAddrModel { id: book }
    property int ticks: 0
    Timer { interval: 250; running: true; repeat: true
        onTriggered: console.log("tick " + (++ticks)) }
    MouseArea { anchors.fill: parent
        onPressed: function(mouse) { console.log("touch press " + mouse.x + " " + mouse.y) } }
    Component.onCompleted: console.log("page loaded: %s")
""")


def wav(samples, rate=8000):
    def chunk(ident, body):
        return ident + struct.pack("<I", len(body)) + body
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    inner = (b"WAVE" + chunk(b"fmt ", fmt)
             + chunk(b"data", struct.pack("<%dh" % len(samples), *samples)))
    return b"RIFF" + struct.pack("<I", len(inner)) + inner


SOUND = [((i * 37) % 30000 + 1) * (-1 if i % 2 else 1) for i in range(400)]
# One click in the PCM capture: the sound, then a 160-sample block of silence.
CLICK_PLAYED = struct.pack("<%dh" % len(SOUND), *SOUND) + b"\0\0" * 160

BASE = dict(
    pages={"main.qml": PAGE % "main", "welcome.qml": PAGE % "welcome"},
    ui_conf="ui.page.home = welcome\nui.title = Front door\n",
    user_conf="video.call.mode = 1\n",
    files={BACKLIGHT: b"3", BOOK: b"Main Gate\t100\nSide Gate\t101\nGarage\t102\n",
           CLICK: wav(SOUND), SLIDE: b"png"},
)

# What the page's service calls return on a sound device; each case states what differs.
RESULTS = {"title": "Front door", "slide": SLIDE, "book": True, "found": 2}
# What those calls leave behind, judged once the process has ended.
EFFECTS = {"backlight": b"5", "phone": [b"call start", b"spkvol 3"],
           "snapshot": [b"snapshot pres"], "amixer": [["set", "uivol", "76"]],
           "pcm": CLICK_PLAYED}

QUEUE_DEPTH_LINE = re.compile(r"^\[bridge\] cmd queue created with \d+ messages, the system limit$")


class Page(PageCaller):
    def __init__(self, dev):
        super().__init__(dev, timeout=15)

    def sync(self):
        """Once the page answers, the bridge has acted on every command sent before."""
        assert self.call("log", "sync %d" % (self.serial + 1)) is None


# ---- the faults ---------------------------------------------------------------------------------

def host(dev, path):
    return dev.sandbox.host_path(path)


def chmod(path, mode):
    return lambda dev: os.chmod(host(dev, path), mode)


def as_directory(path):
    def make(dev):
        os.unlink(host(dev, path))
        os.mkdir(host(dev, path))
    return make


def as_file(path, data=b"not a directory"):
    def make(dev):
        shutil.rmtree(host(dev, path))
        with open(host(dev, path), "wb") as f:
            f.write(data)
    return make


def denied(*paths, mode=0):
    """Paths the process may not use (mode 000 unless told) with permission checks in force."""
    return dict(restricted=True, prepare=[chmod(p, mode) for p in paths])


def case(name, **kw):
    fault = dict(device={}, restricted=False, msgqueue=None, prepare=[], ready=True,
                 page="welcome", results={}, effects={}, video="switches", presence=True,
                 commands=True, check=None, diag=set(), after=None)
    unknown = set(kw) - set(fault)
    assert not unknown, unknown
    fault.update(kw)
    return pytest.param(fault, id=name)


def err(message):
    return ("syslog", 3, message)


def debug(message):
    return ("syslog", 7, message)


def stderr(line):
    return ("stderr", line)


def stdout(line):
    return ("stdout", line)


E_OPEN = "Encodedecode Error: Failed to open attribute window /dev/fb/2"
NO_SENSOR = err("[bridge] cannot open presence sensor device")
SENSOR_LOST = err("[bridge] presence sensor device lost")
NO_SLIDES = debug("[qml_slide] No Slideshow images found")
NO_BOOK = debug("[dorix] Dorix: cannot open addressbook file")
NO_CLICK = stdout("cannot open file <%s>" % CLICK)
NO_CLICK_EFFECTS = {"pcm": b""}
NO_LOCK = err("[dorix] cannot open the instance lock /run/dorix.lock: Permission denied; "
              "starting unchecked")


def window_untouched(dev):
    assert dev.attr_untouched()


def splash_never_copied(dev):
    # Every frame open or copy failed: nothing reached the splash layer.
    assert dev.read("/dev/fb3") == b""


def not_created(path):
    def check(dev):
        assert not dev.exists(path)
    return check


def ui_conf_seen_after(repair, command):
    """The fault mended on the device: the next reload makes the page see the file."""
    def check(dev, page):
        repair(dev)
        dev.send_cmd(command)
        assert page.call("cfg", "ui.title") == "Front door"
    return check


def write_ui_conf(dev):
    dev.write(UI_CONF, "ui.title = Front door\n")


def late_phone_process(dev, page):
    # A receiver that comes up later is reached: the library opens the queue at each send.
    dev.create_queue("/VondPhoneCmdQ")
    page.call("phone", "late")
    dev.wait_queue_message(0, b"late")


def phone_queue_full(dev, page):
    dev.wait_queue_message(0, b"spkvol 3")
    dev.set_peer_reading(0, False)
    # Ten fit; the sends after them fail at once instead of holding up the page.
    assert page.call("burst", "14") is None
    assert page.call("cfg", "ui.title") == "Front door"
    dev.set_peer_reading(0, True)
    dev.wait_queue_message(0, b"burst 9", timeout=10)


def deaf_but_alive(dev, page):
    # No command queue, so no command and no presence event can arrive; the page runs on.
    assert "/DorixCmdQ" not in dev.mqueues()
    ticks = len([l for l in dev.page_log() if l.startswith("tick ")])
    dev.wait_page_log("tick %d" % (ticks + 3), timeout=10)
    assert dev.exit_status() is None


def touch_presses(dev):
    return [tuple(float(v) for v in line.split()[2:])
            for line in dev.page_log() if line.startswith("touch press ")]


def tap_lands(dev, point):
    presses = len(touch_presses(dev))
    dev.tap(*point)
    dev.wait_page_log(lambda _: len(touch_presses(dev)) > presses)
    got = touch_presses(dev)[presses]
    assert abs(got[0] - point[0]) <= 1 and abs(got[1] - point[1]) <= 1, (got, point)


def cpu_ticks(dev):
    """User and system time of the process, in clock ticks."""
    fields = dev.proc_file("stat").rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wait_page_ticks(dev, count):
    seen = len([l for l in dev.page_log() if l.startswith("tick ")])
    dev.wait_page_log("tick %d" % (seen + count), timeout=15)


def stays_idle(dev, action=lambda: None):
    """The action, then two seconds of the page's timer: a process that loops on a failing
    read or a hung-up line would use about two hundred ticks in them, an idle one a few."""
    before = cpu_ticks(dev)
    action()
    wait_page_ticks(dev, 8)
    assert cpu_ticks(dev) - before < 60


def logged_once(dev, text):
    assert len([m for _, m in dev.syslog() if text in m]) == 1, dev.syslog()


def touch_ignored(dev, page):
    # Nobody reads the line: what the controller sends stays there and reaches no page. (The
    # kernel hands written bytes over to the line a moment later: wait until all are there.)
    dev.touch_raw(packet(1024, 1024, True) + packet(1024, 1024, False))
    dev.wait_until(lambda: dev.touch_state()["queued"] == 10, timeout=5,
                   what="ten bytes waiting on the line", detail=dev.touch_state)
    page.sync()
    page.sync()
    assert dev.touch_state()["queued"] == 10
    assert touch_presses(dev) == []


def fails_once_without_spinning(dev, page):
    dev.touch_raw(packet(1024, 1024, True))
    dev.wait_syslog("[touch] reading touch device /dev/ttyS1 failed: ")
    burst = (packet(1024, 1024, True) + packet(1024, 1024, False)) * 100
    stays_idle(dev, lambda: dev.touch_raw(burst))
    logged_once(dev, "[touch] reading touch device")
    assert page.call("cfg", "ui.title") == "Front door"
    assert touch_presses(dev) == []


def uncalibrated_taps_land_on_raw_points(dev, page):
    # Without a calibration the sandbox states raw points as screen points.
    assert dev.calibration().a is None
    tap_lands(dev, (300, 200))
    tap_lands(dev, (17, 450))


def garbage_is_skipped(dev, page):
    tap_lands(dev, (300, 200))
    # Stray bytes without a packet start, then packets cut short by the next packet start.
    whole = packet(900, 900, True)
    dev.touch_raw(bytes([0x00, 0x7F, 0x13, 0x55, 0x01, 0x02, 0x40]))
    dev.touch_raw(whole[:1] + whole[:2] + whole[:3] + whole[:4])
    tap_lands(dev, (120, 340))
    assert len(touch_presses(dev)) == 2


def hang_up_drops_touch(dev, page):
    tap_lands(dev, (300, 200))
    dev.hangup_touch()
    dev.wait_syslog("[touch] touch device /dev/ttyS1 hung up; touch is off")
    stays_idle(dev)
    logged_once(dev, "hung up")
    assert page.call("cfg", "ui.title") == "Front door"


def no_status_file(dev, page):
    assert dev.status_file() is None
    assert None in dev.status_history()
    assert b"ok" not in dev.status_history()


FAULTS = [
    case("healthy"),
    case("healthy-with-permission-checks", restricted=True),

    # Attribute window /dev/fb/2: every switch fails with its message and writes nothing.
    case("fb2-missing", device=dict(absent=["/dev/fb/2"]), video=E_OPEN, diag={stderr(E_OPEN)}),
    case("fb2-unreadable", **denied("/dev/fb/2"), video=E_OPEN, diag={stderr(E_OPEN)},
         after=window_untouched),
    *[case("fb2-" + row.id, device=dict(fb=row.values[0]), video=row.values[1],
           diag={stderr(row.values[1])}, after=window_untouched) for row in ATTR_REFUSALS],
    case("fb2-too-short-to-map", device=dict(files={"/dev/fb/2": FILL * 4096}),
         video="Encodedecode Error: Failed mmap on /dev/fb/2",
         diag={stderr("Encodedecode Error: Failed mmap on /dev/fb/2")}, after=window_untouched),

    # Video layers: /dev/fb3 takes the splash frames, silently; /dev/fb/3 is not opened at all.
    case("fb3-missing", device=dict(absent=["/dev/fb3"]), after=not_created("/dev/fb3")),
    case("fb3-unreadable", **denied("/dev/fb3"), after=splash_never_copied),
    case("fb3-refuses-writes", device=dict(fb=dict(splash_size=0)), after=splash_never_copied),
    case("fb-3-missing", device=dict(absent=["/dev/fb/3"]), after=not_created("/dev/fb/3")),

    # Splash frames.
    case("splash-missing", device=dict(splash={}), after=splash_never_copied),
    case("splash-unreadable", **denied(*SPLASHES), after=splash_never_copied),
    case("splash-directories", prepare=[as_directory(p) for p in SPLASHES],
         after=splash_never_copied),

    # Presence sensor: commands go on without it.
    case("sensor-missing", device=dict(sensor=False), presence=None, diag={NO_SENSOR}),
    case("sensor-unreadable", **denied(SENSOR), presence=False, diag={NO_SENSOR}),
    case("sensor-directory", device=dict(sensor=False, files={SENSOR: None}), presence=None,
         diag={SENSOR_LOST}),
    # Reports data and yields end of file at every read, as a device whose driver has gone.
    case("sensor-at-end-of-file", device=dict(sensor=False, files={SENSOR: b""}),
         presence=None, diag={SENSOR_LOST}),

    # Backlight control.
    case("backlight-missing", device=dict(absent=[BACKLIGHT]), effects={"backlight": None}),
    case("backlight-unwritable", **denied(BACKLIGHT), effects={"backlight": b"3"}),
    case("backlight-directory", prepare=[as_directory(BACKLIGHT)],
         effects={"backlight": "directory"}),

    # Sound: PCM "ui", the mixer tool, the click-sound file.
    case("pcm-missing", device=dict(pcm=False), effects={"pcm": b""},
         diag={stdout("Playback open error: No such file or directory")}),
    case("amixer-fails", device=dict(amixer_fails=True)),
    case("click-missing", device=dict(absent=[CLICK]), effects=NO_CLICK_EFFECTS,
         diag={NO_CLICK}),
    case("click-unreadable", **denied(CLICK), effects=NO_CLICK_EFFECTS, diag={NO_CLICK}),
    case("click-directory", prepare=[as_directory(CLICK)], effects=NO_CLICK_EFFECTS,
         diag={stdout("cannot parse header")}),

    # Configuration: every key reads as absent until the file can be read again.
    case("ui-conf-missing", device=dict(ui_conf=None), page="main", results={"title": ""},
         check=ui_conf_seen_after(write_ui_conf, b"qml page refresh")),
    case("ui-conf-unreadable", **denied(UI_CONF), page="main", results={"title": ""},
         check=ui_conf_seen_after(lambda dev: os.chmod(host(dev, UI_CONF), 0o644),
                                  b"config reload")),
    case("ui-conf-directory", prepare=[as_directory(UI_CONF)], page="main",
         results={"title": ""},
         check=ui_conf_seen_after(lambda dev: (os.rmdir(host(dev, UI_CONF)),
                                               write_ui_conf(dev)), b"qml page refresh")),
    case("user-conf-missing", device=dict(user_conf=None), video="stays"),
    case("user-conf-unreadable", **denied(USER_CONF), video="stays"),
    case("user-conf-directory", prepare=[as_directory(USER_CONF)], video="stays"),

    # Slide directory.
    case("slides-missing", device=dict(absent=[SLIDES]), results={"slide": ""},
         diag={NO_SLIDES}),
    case("slides-unreadable", **denied(SLIDES), results={"slide": ""}, diag={NO_SLIDES}),
    case("slides-is-a-file", prepare=[as_file(SLIDES)], results={"slide": ""},
         diag={NO_SLIDES}),

    # Address book: a file that opens but cannot be read ends like an empty one.
    case("book-missing", device=dict(absent=[BOOK]), results={"book": False, "found": 0},
         diag={NO_BOOK}),
    case("book-unreadable", **denied(BOOK), results={"book": False, "found": 0},
         diag={NO_BOOK}),
    case("book-directory", prepare=[as_directory(BOOK)], results={"book": True, "found": 0}),

    # Queues of the command-queue library and the phone process's presence file.
    case("peer-queues-absent", device=dict(peers=()), check=late_phone_process,
         effects={"phone": [b"late"], "snapshot": []}),
    case("phone-queue-full", check=phone_queue_full,
         effects={"phone": [b"call start", b"spkvol 3"] + [b"burst %d" % i for i in range(10)]}),
    case("phone-process-absent", device=dict(vond_main=False),
         check=lambda dev, page: dev.wait_page_log("signal:call error"),
         effects={"phone": [b"spkvol 3"]}),
    # The process may not create queues: its own command queue cannot be made.
    case("cmd-queue-refused", msgqueue=0, commands=False, check=deaf_but_alive,
         diag={err("[bridge] cannot init cmd queue")}),

    # Touch controller: the interface comes up without it, and says once why touch is off.
    case("touch-device-missing", device=dict(touch=False),
         diag={err("[touch] cannot open touch device /dev/ttyS1: No such file or directory; "
                   "touch is off")}),
    case("touch-device-unopenable", device=dict(touch_mode=0), restricted=True,
         check=touch_ignored,
         diag={err("[touch] cannot open touch device /dev/ttyS1: Permission denied; "
                   "touch is off")}),
    case("ts-conf-missing", device=dict(ts_conf=None), check=touch_ignored,
         diag={err("[touch] cannot read touch configuration /etc/ts.conf: No such file or "
                   "directory; touch is off")}),
    case("ts-conf-unreadable", **denied(TS_CONF), check=touch_ignored,
         diag={err("[touch] cannot read touch configuration /etc/ts.conf: Permission denied; "
                   "touch is off")}),
    case("ts-conf-unknown-module", device=dict(ts_conf="module_raw nosuchpanel\nmodule linear\n"),
         check=touch_ignored,
         diag={err(re.compile(r"\[touch\] touch configuration /etc/ts.conf cannot be loaded: "
                              r".+; touch is off"))}),
    # Debian's own configuration, for an evdev device, fails at every read of a serial line.
    case("ts-conf-for-evdev", device=dict(ts_conf=DEBIAN_TS_CONF),
         check=fails_once_without_spinning,
         diag={err(re.compile(r"\[touch\] reading touch device /dev/ttyS1 failed: .+; "
                              r"touch is off"))}),
    case("pointercal-missing", device=dict(pointercal=None),
         check=uncalibrated_taps_land_on_raw_points,
         diag={err("[touch] cannot read calibration /etc/pointercal: No such file or "
                   "directory; touch is uncalibrated")}),
    case("pointercal-malformed", device=dict(pointercal="25600 0 0 zero\n"),
         check=touch_ignored,
         diag={err("[touch] calibration /etc/pointercal is malformed; touch is off")}),
    case("touch-garbage-and-cut-packets", check=garbage_is_skipped),
    case("touch-line-hangs-up", check=hang_up_drops_touch,
         diag={err("[touch] touch device /dev/ttyS1 hung up; touch is off")}),

    # Status-file directory: the interface runs without the announcement, and says so once. The
    # instance lock in the same directory cannot be made either: the interface starts unchecked.
    case("var-run-unwritable", **denied("/var/run", mode=0o555), ready=False,
         check=no_status_file,
         diag={NO_LOCK, err("[dorix] cannot write the status file /var/run/dorix.status: "
                            "Permission denied")}),
    # The old file cannot be removed or replaced but can still be written: it ends holding
    # exactly "ok", rewritten in place.
    case("var-run-unwritable-with-leftover", **denied("/var/run", mode=0o555),
         device=dict(files={"/var/run/dorix.status": b"stale"}), diag={NO_LOCK}),
]


# ---- running one ------------------------------------------------------------------------------

def write_launcher(path, fault, runner):
    """A start script in the binary's place: the real binary runs with permission checks in
    force, or with a message-queue limit of its own (behind the emulator of a foreign build)."""
    command = []
    if fault["restricted"]:
        command += ["/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"]
    if fault["msgqueue"] is not None:
        command += ["/usr/bin/prlimit", "--msgqueue=%d" % fault["msgqueue"], "--"]
    command += runner + [REAL_BINARY]
    path.write_text("#!/bin/sh\nexec %s \"$@\"\n" % " ".join(shlex.quote(w) for w in command))
    path.chmod(0o755)


def place_real_binary(dev):
    real = artifacts_from_env()["bin"]
    target = host(dev, REAL_BINARY)
    try:
        os.link(real, target)
    except OSError:
        shutil.copy2(real, target)


def make_fault_device(make_device, tmp_path, fault):
    kwargs = dict(BASE)
    kwargs["files"] = dict(BASE["files"])
    for key, value in fault["device"].items():
        if key == "files":
            kwargs["files"].update(value)
        else:
            kwargs[key] = value
    wrapped = fault["restricted"] or fault["msgqueue"] is not None
    launcher = tmp_path / "dorix-launcher"
    if wrapped:
        launcher.touch()
        kwargs["binary"] = str(launcher)
    dev = make_device(**kwargs)
    if wrapped:
        # An emulator cannot start a script: it goes in front of the real binary instead.
        runner = list(getattr(dev.sandbox, "runner", None) or [])
        if runner:
            dev.sandbox.runner = []
            if not os.path.realpath(runner[0]).startswith("/usr/"):
                dev.sandbox.bind_ro.append(runner[0])
        write_launcher(launcher, fault, runner)
        place_real_binary(dev)
    for prepare in fault["prepare"]:
        prepare(dev)
    return dev


def check_video(dev, page, expected):
    """"switches": the video commands switch the window (video mode 1); "stays": they leave it
    alone (video mode 0); a message: every switch fails with it, the start-up's and the
    splash's among them."""
    if expected in ("switches", "stays"):
        dev.wait_attr("osd")
        dev.send_cmd(b"media video start")
        page.sync()
        assert dev.attr_state() == ("video" if expected == "switches" else "osd")
        dev.send_cmd(b"media video stop")
        page.sync()
        assert dev.attr_state() == "osd"
    else:
        dev.wait_stderr(expected + "\n", timeout=15, count=2)
        dev.send_cmd(b"media video start")
        dev.send_cmd(b"media video stop")
        page.sync()
        assert dev.stderr().count(expected + "\n") == 4
    assert "signal:video start" in dev.page_log()
    assert "signal:video stop" in dev.page_log()


def check_presence(dev, page, delivered):
    dev.write_sensor(b"a1")
    # A command taken in the same pass as the record goes first; one taken in a later pass
    # comes after the record's text.
    page.sync()
    page.sync()
    assert ("signal:pres start" in dev.page_log()) == delivered


def use_every_service(page):
    results = {"title": page.call("cfg", "ui.title")}
    assert page.call("bright", "5") is None
    results["slide"] = page.call("slides")
    results["book"] = page.call("book", BOOK)
    results["found"] = page.call("search", "gate")
    assert page.call("phone", "call start") is None
    assert page.call("vol", "3") is None
    assert page.call("click", CLICK) is None
    assert page.call("play") is None
    return results


def backlight(dev):
    path = host(dev, BACKLIGHT)
    if os.path.isdir(path):
        return "directory"
    return dev.read(BACKLIGHT) if os.path.exists(path) else None


def expected_reports(found, expected):
    """The expected reports, each pattern (a cause in a library's own words) replaced by the one
    report found that it matches."""
    out = set()
    for item in expected:
        if isinstance(item[-1], re.Pattern):
            hits = [f for f in found if f[:-1] == item[:-1] and item[-1].fullmatch(f[-1])]
            item = hits[0] if len(hits) == 1 else item
        out.add(item)
    return out


def diagnostics(dev):
    """Every report of a failure: the display layer's lines on stderr, whatever the audio code
    printed (each also in syslog), and the other syslog lines but for the page's own, the
    command log and the queue depth."""
    found = {stderr(line) for line in dev.stderr().splitlines() if line.startswith("Encodedecode")}
    found |= {stdout(line) for line in dev.stdout().splitlines()}
    logged = dev.syslog()
    # The printed lines reach syslog too, where an image without a console keeps them.
    printed = {line for _, line in found}
    missing = sorted(line for line in printed if (3, line) not in logged)
    assert missing == [], "printed but not logged: %r" % missing
    for level, message in logged:
        if message.startswith(("[qml] ", "[bridge] recv cmd: ")) or QUEUE_DEPTH_LINE.match(message):
            continue
        if level == 3 and message in printed:
            continue
        found.add(("syslog", level, message))
    return found


@pytest.mark.parametrize("fault", FAULTS)
def test_fault_is_survived(make_device, tmp_path, fault):
    dev = make_fault_device(make_device, tmp_path, fault)
    dev.start(wait_ready=fault["ready"])
    dev.wait_page_log("page loaded: " + fault["page"], timeout=20)
    assert [l for l in dev.page_log() if l.startswith("page loaded: ")] == [
        "page loaded: " + fault["page"]]
    if fault["ready"]:
        assert dev.status_file() == b"ok"
    else:
        # Without the status file, the line that says it could not be written is the sign that
        # start-up is through: the bridge empties its queue of what came before it at start, so a
        # command sent earlier may be dropped by design.
        dev.wait_syslog(lambda m: m.startswith("[dorix] cannot write the status file"), timeout=20)

    page = Page(dev)
    if fault["commands"]:
        assert page.call("log", "alive") is None
        assert dev.wait_syslog("[qml] alive") == (6, "[qml] alive")
        assert use_every_service(page) == dict(RESULTS, **fault["results"])
        check_video(dev, page, fault["video"])
        if fault["presence"] is not None:
            check_presence(dev, page, fault["presence"])
    if fault["check"]:
        fault["check"](dev, page)
    assert dev.exit_status() is None

    assert dev.stop() == 0
    assert not dev.killed_after_timeout
    found = diagnostics(dev)
    assert found == expected_reports(found, fault["diag"])
    if fault["commands"]:
        effects = dict(EFFECTS, **fault["effects"])
        if not fault["presence"]:
            effects["snapshot"] = []
        assert backlight(dev) == effects["backlight"]
        assert dev.queue_messages(0) == effects["phone"]
        assert dev.queue_messages(5) == effects["snapshot"]
        assert dev.amixer_calls() == effects["amixer"]
        assert dev.pcm_output() == effects["pcm"]
    if fault["after"]:
        fault["after"](dev)
