# SPDX-License-Identifier: MIT
"""The device sandbox itself: isolation of parallel devices, the syslog capture, the framebuffer
stand-in and its failure modes as the real process meets them, the exec mode that unit tests
use, the sound and mixer stand-ins, and screenshots."""

import json
import os
import subprocess
import sys
import textwrap

import pytest

from attr_faults import ATTR_REFUSALS
from dorixsim import ATTR_FILL
from dorixsim import images
from dorixsim.sandbox import artifacts_from_env

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DORIX_SIM = os.environ.get("DORIX_SIM") or os.path.join(ROOT, "sim", "dorix-sim")


def page(body="", handler=""):
    return """import QtQuick 2.0
Item {
    width: 640; height: 480
    function handleSignal(data) {
        console.log("signal: [" + data + "]")
        %s
    }
    Component.onCompleted: {
        console.log("page loaded")
        %s
    }
}
""" % (handler, body)


PAGES = {"main.qml": page()}


# ---- isolation ---------------------------------------------------------------------------------

def test_two_devices_at_once_share_no_queue(make_device):
    a = make_device(pages=PAGES)
    b = make_device(pages=PAGES)
    a.start(wait_ready=False)
    b.start(wait_ready=False)
    a.wait_ready()
    b.wait_ready()
    # Were the queues shared, the two bridges would take each other's commands.
    for i in range(3):
        a.send_cmd("qml for a %d" % i)
        b.send_cmd("qml for b %d" % i)
    for i in range(3):
        a.wait_page_log("signal: [for a %d]" % i)
        b.wait_page_log("signal: [for b %d]" % i)
    a.create_queue("/OnlyInA", read=False)
    a.send_cmd(b"to the phone of a", queue="/VondPhoneCmdQ")
    a.write_sensor(b"a1")
    assert a.wait_queue_message(5, b"snapshot pres") == b"snapshot pres"
    assert a.wait_queue_message(0, b"to the phone of a")

    assert "/OnlyInA" in a.mqueues()
    assert "/OnlyInA" not in b.mqueues()
    assert b.queue_messages(0) == []
    assert b.queue_messages(5) == []
    assert not [line for line in b.page_log() if "for a" in line or "pres" in line]
    assert not [line for line in a.page_log() if "for b" in line]


# ---- syslog ------------------------------------------------------------------------------------

def test_syslog_lines_of_the_process_are_captured_with_priority(make_device):
    dev = make_device(pages=PAGES, sensor=False)
    dev.start()
    dev.send_cmd(b"call start")
    assert dev.wait_syslog("recv cmd") == (7, "[bridge] recv cmd: <call start>")
    records = {r["message"]: r for r in dev.syslog_records()}
    debug = records["[bridge] recv cmd: <call start>"]
    error = records["[bridge] cannot open presence sensor device"]
    # No openlog: the program's name and the user facility (1).
    assert (debug["pri"], debug["facility"], debug["ident"]) == (1 * 8 + 7, 1, "dorix")
    assert (error["pri"], error["level"]) == (1 * 8 + 3, 3)


# ---- the exec mode and the device layout as a unit test sees it ----------------------------------

PROBE = textwrap.dedent(r'''
    import errno, fcntl, json, mmap, os, socket, stat, struct, syslog, sys

    out = {}
    def kind(path):
        try:
            st = os.lstat(path)
        except FileNotFoundError:
            return "absent"
        for name, test in (("fifo", stat.S_ISFIFO), ("socket", stat.S_ISSOCK),
                           ("link", stat.S_ISLNK), ("dir", stat.S_ISDIR), ("file", stat.S_ISREG)):
            if test(st.st_mode):
                return name
    out["kinds"] = {p: kind(p) for p in [
        "/dev/fb/2", "/dev/fb/3", "/dev/fb3", "/dev/fb0", "/dev/flexio/input", "/dev/log",
        "/dev/mqueue", "/var/run", "/var/run/vond-main.pid", "/var/run/call.status",
        "/var/run/dorix.status", "/apps/uiapp/user/slides",
        "/sys/devices/platform/davinci_pwm0.0/backlight_duty", "/opt/vond/lib/libwexo.so",
        "/opt/zabu/data/splash1.yuv", "/opt/zabu/data/splash3.yuv",
        "/apps/curapp/user/ui.conf", "/opt/vond/config/user.conf"]}
    out["var_run"] = os.path.realpath("/var/run")
    out["interfaces"] = [name for _, name in socket.if_nameindex()]
    out["writable_usr"] = os.access("/usr/bin", os.W_OK)
    out["amixer_first"] = [d for d in os.environ["PATH"].split(":")
                           if os.path.exists(os.path.join(d, "amixer"))][:1]

    config = os.environ["FBSTUB_CONFIG"]
    def configure(text):
        with open(config, "w") as f:
            f.write(text)
    def fix_line_length():
        buf = bytearray(80)
        fcntl.ioctl(fd, 0x4602, buf)
        return struct.unpack_from("<I", buf, 48)[0]
    def get_var():
        buf = bytearray(160)
        fcntl.ioctl(fd, 0x4600, buf)
        return list(struct.unpack_from("<7I", buf, 0))

    fd = os.open("/dev/fb/2", os.O_RDWR)
    out["line_length_default"] = fix_line_length()
    configure("line_length = 336\n")
    out["line_length_changed"] = fix_line_length()
    out["var_initial"] = get_var()
    configure("refuse = FBIOGET_VSCREENINFO\n")
    try:
        get_var()
        out["refused"] = None
    except OSError as e:
        out["refused"] = errno.errorcode[e.errno]
    configure("grant = 800x480x8\nvirtual = 1024x960\noffset = 8x16\n")
    var = bytearray(160)
    fcntl.ioctl(fd, 0x4600, var)
    struct.pack_into("<4I", var, 0, 640, 480, 1024, 960)
    struct.pack_into("<I", var, 24, 4)
    fcntl.ioctl(fd, 0x4601, var)
    out["var_after_put"] = get_var()
    configure("line_length = 336\n")
    m = mmap.mmap(fd, 336 * 960)
    m[336 * 959:336 * 960] = b"\x77" * 336
    m.close()
    os.close(fd)
    with open("/dev/fb/2", "rb") as f:
        data = f.read()
    out["attr_tail"] = [data[336 * 959], data[336 * 960 - 1], data[336 * 960]]

    configure("fb3_size = 10\n")
    fd = os.open("/dev/fb/3", os.O_RDWR)
    writes = []
    for _ in range(4):
        try:
            writes.append(os.write(fd, b"\x80\x10\x80\x10"))
        except OSError as e:
            writes.append(errno.errorcode[e.errno])
    os.close(fd)
    out["short_device_writes"] = writes

    for level in range(8):
        syslog.syslog(level, "probe level %d" % level)
    import time
    deadline = time.monotonic() + 10
    while True:
        with open(os.environ["SIM_SYSLOG_FILE"]) as f:
            out["syslog"] = [line.rstrip("\n") for line in f if "probe level" in line]
        if len(out["syslog"]) >= 8 or time.monotonic() > deadline:
            break
        time.sleep(0.02)
    print(json.dumps(out))
    sys.exit(5)
''')


@pytest.fixture(scope="module")
def probe(tmp_path_factory):
    script = tmp_path_factory.mktemp("probe") / "probe.py"
    script.write_text(PROBE)
    found = artifacts_from_env()
    fbstub, wexo = found.get("fbstub"), found.get("wexo")
    assert wexo, "DORIX_WEXO (or DORIX_BUILD) names the build's libwexo"
    cmd = [sys.executable, DORIX_SIM, "exec", "--bind-ro", str(script.parent)]
    if fbstub:
        cmd += ["--fbstub", fbstub]
    if wexo:
        cmd += ["--wexo", wexo]
    cmd += ["--", "/usr/bin/python3", str(script)]
    result = subprocess.run(cmd, capture_output=True, text=True, timeout=60)
    assert result.returncode == 5, result.stderr
    return json.loads(result.stdout.strip().splitlines()[-1])


def test_exec_mode_maps_the_device_paths(probe):
    kinds = probe["kinds"]
    assert kinds == {
        "/dev/fb/2": "file", "/dev/fb/3": "file", "/dev/fb3": "file", "/dev/fb0": "file",
        "/dev/flexio/input": "fifo", "/dev/log": "socket", "/dev/mqueue": "dir",
        "/var/run": "link", "/var/run/vond-main.pid": "file", "/var/run/call.status": "absent",
        "/var/run/dorix.status": "absent", "/apps/uiapp/user/slides": "dir",
        "/sys/devices/platform/davinci_pwm0.0/backlight_duty": "file",
        "/opt/vond/lib/libwexo.so": "file",
        "/opt/zabu/data/splash1.yuv": "file", "/opt/zabu/data/splash3.yuv": "file",
        "/apps/curapp/user/ui.conf": "absent", "/opt/vond/config/user.conf": "absent"}
    assert probe["var_run"] == "/run"
    assert probe["interfaces"] == ["lo"]
    assert probe["writable_usr"] is False
    assert probe["amixer_first"] == ["/.sim/bin"]


def test_fbstub_follows_its_configuration_at_every_call(probe):
    assert probe["line_length_default"] == 320
    assert probe["line_length_changed"] == 336
    # xres, yres, xres_virtual, yres_virtual, xoffset, yoffset, bits_per_pixel
    assert probe["var_initial"] == [640, 480, 640, 960, 0, 0, 4]
    assert probe["refused"] == "EINVAL"
    assert probe["var_after_put"] == [800, 480, 1024, 960, 8, 16, 8]


def test_attribute_window_maps_line_length_times_960(probe):
    assert probe["attr_tail"] == [0x77, 0x77, ATTR_FILL]


def test_short_video_layer_cuts_and_then_refuses_writes(probe):
    assert probe["short_device_writes"] == [4, 4, 2, "ENOSPC"]


def test_syslog_priorities_of_every_level(probe):
    # The capture file holds "<pri>\t<datagram>"; no openlog: user facility (1).
    lines = [line.split("\t", 1) for line in probe["syslog"]]
    assert [int(pri) for pri, _ in lines] == [8 + level for level in range(8)]
    assert [raw.startswith("<%d>" % (8 + level)) and raw.endswith(": probe level %d" % level)
            for level, (_, raw) in enumerate(lines)] == [True] * 8


# ---- the framebuffer stand-in as the product meets it --------------------------------------------

@pytest.mark.parametrize("fb, message", ATTR_REFUSALS)
def test_attribute_window_failures_reach_the_process(make_device, fb, message):
    dev = make_device(pages=PAGES, fb=fb)
    dev.start()
    # Once for the switch to video at start-up, once for the splash's switch to the interface.
    dev.wait_stderr(message + "\n", timeout=10, count=2)
    assert dev.attr_untouched()
    assert dev.status_file() == b"ok"


@pytest.mark.parametrize("line_length", [320, 336])
def test_attribute_window_rows_follow_the_reported_line_length(make_device, line_length):
    dev = make_device(pages=PAGES, fb=dict(line_length=line_length),
                      user_conf="video.call.mode = 1\n", ui_conf="ui.call.hangup = 1\n")
    dev.start()
    dev.wait_attr("osd")        # the splash's switch to the interface

    dev.send_cmd(b"media video start")
    dev.wait_page_log("signal: [video start]")
    dev.wait_attr("corner")     # the video with the interface's opaque corner
    assert len(dev.attr_window()) == line_length * 480
    assert set(dev.attr_beyond_mapped()) == {ATTR_FILL}
    levels = dev.attr_levels()
    assert (levels[380][490], levels[459][619], levels[379][490], levels[380][620]) == (7, 7, 0, 0)


def test_splash_frame_longer_than_the_device_is_cut(make_device):
    # 30000 bytes are copied in pieces of 10240: the first is cut to the device's 2048 bytes,
    # the two after it start at the end of the device and are refused.
    frame = bytes(range(256)) * 117 + bytes(48)
    dev = make_device(pages=PAGES, fb=dict(splash_size=2048), splash={1: frame})
    dev.start()
    dev.wait_until(lambda: len([line for line in dev.fb_log() if "ENOSPC" in line]) >= 2,
                   what="the refused writes on /dev/fb3")
    refused = [line for line in dev.fb_log() if "ENOSPC" in line]
    assert refused[:2] == ["write /dev/fb3 ENOSPC offset=2048 count=10240",
                           "write /dev/fb3 ENOSPC offset=2048 count=9520"]
    assert dev.read("/dev/fb3") == frame[:2048]


# ---- sound and mixer stand-ins -------------------------------------------------------------------

def test_amixer_stand_in_records_arguments_and_fails_on_request(make_device):
    body = 'plimSystem.exec("amixer set uivol 107; echo $? > /tmp/first")'
    handler = ('if (data == "again") plimSystem.exec('
               '"amixer sset \'Master Volume\' 50%; echo $? > /tmp/second")')
    dev = make_device(pages={"main.qml": page(body, handler)})
    dev.start()
    assert dev.read("/tmp/first") == b"0\n"
    dev.set_amixer_fails(True)
    dev.send_cmd(b"qml again")
    dev.wait_until(lambda: dev.exists("/tmp/second"), what="the second amixer call")
    assert dev.read("/tmp/second") == b"1\n"
    assert dev.amixer_calls() == [["set", "uivol", "107"], ["sset", "Master Volume", "50%"]]


def test_pcm_ui_writes_the_played_samples_to_the_capture(make_device):
    wav = images.click_wav(ms=30)
    samples = wav[wav.index(b"data") + 8:]
    body = 'plimMedia.setClickSound("/apps/uiapp/click.wav")'
    handler = 'if (data == "play") plimMedia.playClickSound()'
    dev = make_device(pages={"main.qml": page(body, handler)},
                      files={"/apps/uiapp/click.wav": wav})
    dev.start()
    dev.send_cmd(b"qml play")
    dev.wait_page_log("signal: [play]")
    assert dev.stop() == 0
    # The file stream keeps its buffer until the stream is closed at shutdown.
    pcm = dev.pcm_output()
    assert samples in pcm
    assert "Playback open error" not in dev.stdout()


# ---- screenshots ---------------------------------------------------------------------------------

SCREEN_PAGE = """import QtQuick 2.0
Rectangle {
    width: 640; height: 480; color: "#00ff00"
    function handleSignal(data) { }
    Rectangle { x: 0; y: 0; width: 100; height: 100; color: "#ff0000" }
    Component.onCompleted: console.log("page loaded")
}
"""


@pytest.mark.parametrize("display", ["fb", "vnc"])
def test_screenshot_shows_the_page(make_device, tmp_path, display):
    dev = make_device(pages={"main.qml": SCREEN_PAGE}, display=display)
    dev.start()
    png = tmp_path / "shot.png"

    def shot():
        # Qt's VNC server may still be coming up, or may drop a client while it is busy drawing:
        # the next attempt tells.
        try:
            dev.screenshot(png)
        except ConnectionError:
            return None
        width, height, rows = images.read_png(png.read_bytes())
        return (width, height, images.pixel(rows, 50, 50), images.pixel(rows, 320, 240))

    dev.wait_until(lambda: shot() == (640, 480, (255, 0, 0), (0, 255, 0)),
                   what="the page on the screen", detail=shot, interval=0.05)


def test_screenshot_without_a_screen_says_how_to_get_one(make_device, tmp_path):
    dev = make_device(pages=PAGES)
    dev.start()
    with pytest.raises(RuntimeError, match="display"):
        dev.screenshot(tmp_path / "shot.png")


# ---- the demo pages of the simulator --------------------------------------------------------------

DEMO = os.path.join(ROOT, "sim", "pages", "demo")


@pytest.mark.parametrize("home", ["main", "welcome"])
def test_demo_pages_run_on_the_product_without_script_errors(make_device, home):
    with open(os.path.join(DEMO, "ui.conf")) as f:
        ui_conf = f.read().replace("ui.page.home = main", "ui.page.home = " + home)
    with open(os.path.join(DEMO, "user.conf")) as f:
        user_conf = f.read()
    dev = make_device(page_dir=DEMO, ui_conf=ui_conf, user_conf=user_conf)
    dev.start()
    dev.wait_page_log("page loaded: " + home)
    for command in (b"call start", b"call connect", b"media video start", b"qml slides",
                    b"qml slides next", b"qml slides end", b"media video stop", b"call stop"):
        dev.send_cmd(command)
    dev.write_sensor(b"a1a0")
    dev.wait_page_log("signal: pres stop")
    assert dev.wait_page_log("address book").endswith("loaded: 12 entries")
    assert dev.read("/sys/devices/platform/davinci_pwm0.0/backlight_duty") == b"7"
    assert dev.amixer_calls() == [["set", "uivol", "107"]]
    problems = [line for line in dev.stderr().splitlines()
                if "Error" in line or "file:///apps/uiapp" in line or "undefined" in line]
    assert problems == []
