# SPDX-License-Identifier: MIT
"""The pages' system services ("plimSystem") and slide show ("plimSlideShow") in the real process
in the device sandbox. A test page runs one service call for each "qml <n> <op> <arg>" command
the test sends on /DorixCmdQ and logs "done <n> <result as JSON>"; the results are judged by the
files, queues, syslog lines and attribute-window bytes they leave behind."""

import os
import subprocess

import pytest

from dorixsim.callpage import PageCaller, call_page

BACKLIGHT = "/sys/devices/platform/davinci_pwm0.0/backlight_duty"
CALL_STATUS = "/var/run/call.status"
PID_FILE = "/var/run/vond-main.pid"
SLIDES = "/apps/uiapp/user/slides"

PAGE = call_page(r"""
        case "phone": plimSystem.sendPhoneMsg(arg); return null
        case "phone-latin1": plimSystem.sendPhoneMsg("caf\u00e9 \u20ac"); return null
        case "display": plimSystem.setDisplay(arg); return null
        case "loge": plimSystem.loge(arg); return null
        case "logi": plimSystem.logi(arg); return null
        case "logd": plimSystem.logd(arg); return null
        case "logi-latin1": plimSystem.logi("caf\u00e9"); return null
        case "exec": plimSystem.exec(arg); return null
        case "ip": return plimSystem.getIpAddr()
        case "status": return plimSystem.getCallStatus()
        case "bright": plimSystem.setBrightness(parseInt(arg, 10)); return null
        case "start": plimSlideShow.startSlideShow(); return null
        case "next": return plimSlideShow.getNextSlide()
        case "prev": return plimSlideShow.getPrevSlide()
        case "end": plimSlideShow.endSlideShow(); return null
""")

LINE = 320                  # line length of the fake attribute window


def start(make_device, **kwargs):
    kwargs.setdefault("ui_conf", "ui.page.home = main\n")
    dev = make_device(pages={"main.qml": PAGE}, **kwargs)
    dev.start()
    return dev, PageCaller(dev)


def received_commands(dev):
    """The commands the bridge took from /DorixCmdQ, from its debug lines."""
    out = []
    for level, message in dev.syslog():
        if message.startswith("[bridge] recv cmd: <") and message.endswith(">"):
            assert level == 7, (level, message)
            out.append(message[len("[bridge] recv cmd: <"):-1])
    return out


# ---- sendPhoneMsg ------------------------------------------------------------------------------

def test_phone_message_goes_to_phone_queue_while_phone_process_runs(make_device):
    dev, page = start(make_device)
    page.call("phone", "call start")
    assert dev.wait_queue_message(0, b"call start") == b"call start"
    # 8-bit text is ISO 8859-1: e-acute is one byte, a sign outside Latin-1 becomes '?'.
    page.call("phone-latin1")
    dev.wait_queue_message(0, b"caf\xe9 ?", since=1)
    assert dev.queue_messages(0) == [b"call start", b"caf\xe9 ?"]
    page.sentinel("after")
    assert not any(line.startswith("signal:call error") for line in dev.page_log())
    assert "qml call error" not in received_commands(dev)


def test_phone_message_without_phone_process_answers_call_error(make_device):
    dev, page = start(make_device, vond_main=False)
    page.call("phone", "call start")
    dev.wait_page_log("signal:call error")
    page.sentinel("after")
    assert dev.queue_messages(0) == []
    assert received_commands(dev).count("qml call error") == 1


def test_phone_process_presence_is_checked_on_every_message(make_device):
    dev, page = start(make_device)
    page.call("phone", "call stop")
    dev.wait_queue_message(0, b"call stop")
    dev.remove(PID_FILE)
    page.call("phone", "call start")
    dev.wait_page_log("signal:call error")
    dev.write(PID_FILE, b"100\n")
    page.call("phone", "call connect")
    dev.wait_queue_message(0, b"call connect", since=1)
    assert dev.queue_messages(0) == [b"call stop", b"call connect"]
    assert [l for l in dev.page_log() if l == "signal:call error"] == ["signal:call error"]


# ---- setDisplay --------------------------------------------------------------------------------

def test_display_modes_switch_the_attribute_window(make_device):
    dev, page = start(make_device, user_conf="video.call.mode = 1\n", fb=dict(line_length=LINE))
    dev.wait_attr("osd")        # the splash has handed the screen to the interface

    page.call("display", "video")
    dev.wait_attr("corner", timeout=10)

    # Other texts, the case-changed word and the empty text among them, send nothing.
    for mode in ("Video", "", "UI", "video ", "trans 1"):
        page.call("display", mode)
    page.sentinel("after-others")
    assert dev.attr_state() == "corner"

    page.call("display", "ui")
    dev.wait_attr("osd", timeout=10)
    page.sentinel("after-ui")

    expected = []
    for text in page.sent:
        expected.append(text)
        if text.endswith(" display video"):
            expected.append("trans 0")
        elif text.endswith(" display ui"):
            expected.append("trans 1")
    assert received_commands(dev) == expected


# ---- loge / logi / logd ------------------------------------------------------------------------

def test_log_priorities_and_text_taken_literally(make_device):
    dev, page = start(make_device)
    cases = [("loge", "disk full", 3), ("logi", "ready", 6), ("logd", "tick 5", 7),
             ("logi", "%s %n %x%%", 6), ("logi-latin1", "", 6)]
    for op, text, _ in cases:
        page.call(op, text)
    page.sentinel("after")

    records = [r for r in dev.syslog_records() if r["message"].startswith("[qml] ")]
    got = [(r["level"], r["message"]) for r in records]
    assert got == [(3, "[qml] disk full"), (6, "[qml] ready"), (7, "[qml] tick 5"),
                   (6, "[qml] %s %n %x%%"), (6, "[qml] caf\xe9")]
    # No openlog: the system's default facility (user).
    assert {r["facility"] for r in records} == {1}


# ---- exec --------------------------------------------------------------------------------------

def test_exec_runs_a_shell_line_and_waits_for_it(make_device):
    dev, page = start(make_device)
    page.call("exec", "printf ran | tr a-z A-Z > /tmp/exec.out; exit 3")
    # The call returns when the command has ended, so the file is complete now.
    assert dev.read("/tmp/exec.out") == b"RAN"
    page.call("exec", "no-such-command-here")
    assert page.call("status") == ""        # the page carries on


def test_exec_shell_inherits_no_file_of_the_process(make_device):
    # ui.conf is held open from start-up on.
    dev, page = start(make_device)
    page.call("exec", "ls -l /proc/$$/fd/ > /tmp/fds")
    held = dev.read("/tmp/fds").decode()
    assert "ui.conf" not in held, held
    # What the shell holds is its standard input and outputs (and its own copies of them).
    targets = {line.split(" -> ")[1] for line in held.splitlines() if " -> " in line}
    assert targets <= {"/dev/null", "/tmp/fds", "/.sim/ctl/stdout", "/.sim/ctl/stderr"}, held


# ---- getCallStatus -----------------------------------------------------------------------------

STATUS_150 = bytes(b"0123456789" * 15)


@pytest.mark.parametrize("content, expected", [
    (b"idle\n", "idle\n"),                          # trailing newline kept
    (STATUS_150, (b"0123456789" * 10).decode()),    # one read of at most 100 bytes
    (b"x" * 100, "x" * 100),
    (b"busy\0junk after the terminator", "busy"),
    (b"\0talk", ""),
    (b"", ""),
    (b"caf\xe9", "caf\xe9"),                        # 8-bit text read as ISO 8859-1
    (None, ""),                                     # no call-status file
], ids=["newline", "150-bytes", "100-bytes", "nul", "leading-nul", "empty", "latin1", "absent"])
def test_call_status(make_device, content, expected):
    files = {} if content is None else {CALL_STATUS: content}
    dev, page = start(make_device, files=files)
    assert page.call("status") == expected


def test_call_status_is_read_afresh_on_every_call(make_device):
    dev, page = start(make_device, files={CALL_STATUS: b"idle"})
    assert page.call("status") == "idle"
    dev.replace(CALL_STATUS, b"talking")
    assert page.call("status") == "talking"
    dev.remove(CALL_STATUS)
    assert page.call("status") == ""


# ---- setBrightness -----------------------------------------------------------------------------

def test_brightness(make_device):
    dev, page = start(make_device, files={BACKLIGHT: b"7"})
    steps = [("10", b"10"), ("0", b"0"),            # truncated: no "00" left behind
             ("11", b"0"), ("-1", b"0"), ("5", b"5"), ("100", b"5"), ("-2147483648", b"5")]
    for level, expected in steps:
        page.call("bright", level)
        assert dev.read(BACKLIGHT) == expected, level


def test_brightness_without_backlight_driver_does_nothing(make_device):
    dev, page = start(make_device, absent=[BACKLIGHT])
    page.call("bright", "4")
    # A sysfs attribute appears with its driver; the process never creates one.
    assert not dev.exists(BACKLIGHT)
    assert page.call("status") == ""


# ---- getIpAddr ---------------------------------------------------------------------------------

def sandbox_namespace_pid(dev):
    """Host pid of a process inside the sandbox's namespaces (bubblewrap's child)."""
    bwrap = dev.sandbox.proc.pid
    own_net = os.readlink("/proc/%d/ns/net" % bwrap)
    for task in os.listdir("/proc/%d/task" % bwrap):
        with open("/proc/%d/task/%s/children" % (bwrap, task)) as f:
            for child in f.read().split():
                if os.readlink("/proc/%s/ns/net" % child) != own_net:
                    return int(child)
    raise AssertionError("no process of the sandbox found in a network namespace of its own")


def loopback_has_ipv6(pid):
    """Whether the loopback of the network namespace of `pid` carries "::1"; a kernel without
    IPv6 has no address list at all."""
    try:
        with open("/proc/%d/net/if_inet6" % pid) as f:
            return any(line.split()[0] == "0" * 31 + "1" for line in f)
    except FileNotFoundError:
        return False


def turn_ipv6_off(pid):
    """The sandbox has no switch for IPv6: turn it off in its network namespace from outside,
    where the kernel has it at all."""
    if os.path.exists("/proc/%d/net/if_inet6" % pid):
        subprocess.run(["nsenter", "--net=/proc/%d/ns/net" % pid, "sysctl", "-q", "-w",
                        "net.ipv6.conf.all.disable_ipv6=1", "net.ipv6.conf.lo.disable_ipv6=1"],
                       check=True)
    assert not loopback_has_ipv6(pid)


# Only "127.0.0.1" is skipped: where the machine gives the sandbox IPv6, the IPv6 loopback listed
# after it is the answer.
@pytest.mark.parametrize("ipv6_off", [False, True], ids=["as-given", "ipv6-off"])
def test_ip_address_with_loopback_only(make_device, ipv6_off):
    dev = make_device(pages={"main.qml": PAGE}, ui_conf="ui.page.home = main\n",
                      network="loopback")
    dev.start_sandbox()
    pid = sandbox_namespace_pid(dev)
    if ipv6_off:
        turn_ipv6_off(pid)
    ipv6 = loopback_has_ipv6(pid)
    dev.start()
    assert PageCaller(dev).call("ip") == ("::1" if ipv6 else "127.0.0.1")


# ---- slide show --------------------------------------------------------------------------------

def slide(name):
    return SLIDES + "/" + name


def test_slide_show_over_a_real_directory(make_device):
    files = {slide("c.png"): b"c", slide("a.png"): b"a", slide("B.png"): b"b",
             slide("album"): None, slide("album/inner.png"): b"i", slide(".hidden.png"): b"h"}
    dev = make_device(pages={"main.qml": PAGE}, ui_conf="ui.page.home = main\n", files=files)
    os.symlink("a.png", dev.sandbox.host_path(slide("link.png")))
    dev.start()
    page = PageCaller(dev)

    walk = [page.call(op) for op in ("next", "next", "next", "next", "prev", "prev")]
    assert walk == [slide("a.png"), slide("B.png"), slide("c.png"), slide("a.png"),
                    slide("c.png"), slide("B.png")]
    page.call("end")
    assert page.call("prev") == slide("c.png")
    page.call("end")
    assert page.call("next") == slide("a.png")

    listed = [slide("a.png"), slide("B.png"), slide("c.png")]
    for _ in range(5):
        page.call("start")
        first = page.call("next")
        assert first in listed
        assert page.call("next") == listed[(listed.index(first) + 1) % 3]
    page.sentinel("after")
    assert not any("[qml_slide]" in m for _, m in dev.syslog())


@pytest.mark.parametrize("present", [True, False], ids=["empty-dir", "missing-dir"])
def test_slide_show_without_images(make_device, present):
    kwargs = {"files": {slide(".hidden.png"): b"h", slide("album"): None}} if present \
        else {"absent": [SLIDES]}
    dev, page = start(make_device, **kwargs)
    page.call("start")
    assert page.call("next") == ""
    assert page.call("prev") == ""
    page.call("start")
    page.sentinel("after")
    logged = [(level, m) for level, m in dev.syslog() if "[qml_slide]" in m]
    assert logged == [(7, "[qml_slide] No Slideshow images found")] * 2
