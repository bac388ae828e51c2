# SPDX-License-Identifier: MIT
"""Start-up and shutdown of the real process in the device sandbox: the choice of the first page,
the status file, a page that fails to load, the configuration seen by the pages, where the
command-queue library is found, a clean end on SIGTERM, and a second start by hand while the
interface runs."""

import json
import os
import re
import shlex
import shutil
import signal

import pytest


def page(name, body=""):
    return """import QtQuick 2.0
Item {
    width: 640; height: 480
    function handleSignal(data) { console.log("signal: [" + data + "]") }
    Component.onCompleted: {
        console.log("page loaded: %s")
        %s
    }
}
""" % (name, body)


PAGES = {"main.qml": page("main"), "welcome.qml": page("welcome")}


def loaded_pages(dev):
    return [line for line in dev.page_log() if line.startswith("page loaded:")]


@pytest.mark.parametrize("ui_conf, expected", [
    ("ui.page.home = welcome\n", "welcome"),
    ("ui.page.home:welcome", "welcome"),                       # no newline at the end
    ("  ui.page.home \t= = welcome \t\n", "welcome"),         # blanks around it are no part
    ("ui.page.home = main\n", "main"),
    ("ui.page.home = Welcome\n", "main"),
    ("ui.page.home = WELCOME\n", "main"),
    ("ui.page.home = welcome\r\n", "main"),                    # the CR stays in the value
    ("ui.page.home = welcomes\n", "main"),
    ("ui.page.home = welcome page\n", "main"),
    ("ui.page.home =\n", "main"),
    ("# ui.page.home = welcome\n", "main"),
    ("ui.page.home = main\nui.page.home = welcome\n", "main"),  # the first line wins
    ("ui.page.homes = welcome\n", "main"),
    ("", "main"),
    (None, "main"),                                            # no ui.conf at all
], ids=lambda v: repr(v) if isinstance(v, (str, type(None))) else None)
def test_home_page_choice(make_device, ui_conf, expected):
    dev = make_device(pages=PAGES, ui_conf=ui_conf)
    dev.start()
    dev.wait_page_log("page loaded:")
    assert loaded_pages(dev) == ["page loaded: " + expected]


def test_main_page_alone_is_enough_without_welcome_page(make_device):
    dev = make_device(pages={"main.qml": page("main")}, ui_conf="ui.page.home = main\n")
    dev.start()
    assert loaded_pages(dev) == ["page loaded: main"]


@pytest.mark.parametrize("leftover", [b"stale", b"ok", b"", b"\x00\xffjunk\n" * 100],
                         ids=["stale", "ok", "empty", "binary"])
def test_leftover_status_file_is_gone_during_start_and_ok_once_up(make_device, leftover):
    dev = make_device(pages=PAGES, files={"/var/run/dorix.status": leftover})
    dev.start_sandbox()
    assert dev.status_file() == leftover
    dev.start()
    assert dev.status_file() == b"ok"
    history = dev.status_history()
    # Seen by the sandbox's watcher: the old content, then no file, then exactly "ok". The new
    # content is renamed into place whole: never an empty or partial file.
    assert history[0] == leftover
    assert None in history
    assert history[-1] == b"ok"
    first_gone = history.index(None)
    assert first_gone < len(history) - 1
    assert all(state == leftover for state in history[:first_gone])
    assert all(state is None for state in history[first_gone:-1]), history


def send_until_handled(dev, text, timeout=20):
    """Sends "qml <text>" until the page has it. A text that arrives while the bridge opens its
    queue is a leftover from before the start and is dropped unread; without a status file there
    is no other sign that start-up is over."""
    def handled():
        dev.send_cmd(b"qml " + text.encode())
        try:
            return dev.wait_page_log("signal: [%s]" % text, timeout=1)
        except TimeoutError:
            return None
    return dev.wait_until(handled, timeout=timeout, what="the page to take %r" % text)


def test_status_file_that_cannot_be_created_leaves_the_interface_running(make_device):
    # A directory where the status file should be: neither removed nor opened.
    dev = make_device(pages=PAGES, files={"/var/run/dorix.status": None})
    dev.start(wait_ready=False)
    dev.wait_page_log("page loaded: main")
    send_until_handled(dev, "still here")
    assert dev.exit_status() is None
    # Once, where an image without a console still shows it.
    line = "[dorix] cannot write the status file /var/run/dorix.status: Is a directory"
    assert dev.wait_syslog(line) == (3, line)
    assert [m for _, m in dev.syslog()].count(line) == 1


@pytest.mark.parametrize("pages", [
    {"main.qml": "import QtQuick 2.0\nItem { width: 640\n"},          # syntax error
    {"main.qml": "import QtQuick 2.0\nNoSuchElement { }\n"},          # unknown type
    {"main.qml": "import QtQuick 2.0\nimport vond.missing 1.0\nItem {}\n"},
    {"welcome.qml": page("welcome")},                                 # no main page
], ids=["syntax-error", "unknown-type", "unknown-module", "missing-file"])
def test_page_that_fails_to_load_ends_the_process(make_device, pages):
    dev = make_device(pages=pages, ui_conf="ui.page.home = main\n",
                      files={"/var/run/dorix.status": b"old"})
    dev.start(wait_ready=False)
    assert dev.wait_exit(20) == 0
    assert "dorix: QML error!" in dev.stderr()
    assert dev.status_file() is None
    # Also in syslog, where an image whose standard error goes nowhere keeps it: the fatal line,
    # the page that did not load, and the QML engine's reasons as "[qml] " lines.
    # The sandbox's log reader may still be behind the process that ended.
    assert dev.wait_syslog("[dorix] dorix: QML error!") == (7, "[dorix] dorix: QML error!")
    assert dev.wait_syslog("[dorix] the page /apps/uiapp/main.qml did not load") == (
        3, "[dorix] the page /apps/uiapp/main.qml did not load")
    logged = dev.syslog()
    reasons = [line for line in dev.stderr().splitlines() if "/apps/uiapp/main.qml" in line]
    assert reasons
    warnings = [message for level, message in logged if level == 4]
    assert all(any(m.startswith("[qml] " + line) for m in warnings) for line in reasons), logged
    # It ends before any phone command queue is initialised: the bridge never ran.
    assert "/DorixCmdQ" not in dev.mqueues_seen()
    assert "/DorixCmdQ" not in dev.mqueues()
    assert not any("[bridge]" in message for _, message in dev.syslog())


def test_missing_presence_sensor_still_reports_ok(make_device):
    dev = make_device(pages=PAGES, sensor=False)
    dev.start()
    assert dev.status_file() == b"ok"
    assert dev.wait_syslog("[bridge] cannot open presence sensor device") == (
        3, "[bridge] cannot open presence sensor device")
    assert dev.stop() == 0


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGINT])
def test_stop_signal_ends_cleanly_with_status_zero(make_device, sig):
    dev = make_device(pages=PAGES)
    dev.start()
    dev.send_cmd(b"call start")
    dev.wait_page_log("signal: [call start]")
    assert dev.status_file() == b"ok"
    assert dev.stop(sig) == 0
    assert not dev.killed_after_timeout
    # The interface is gone, so nothing may read it as up.
    assert dev.status_file() is None


def test_pages_read_ui_conf_values_through_plimconfig(make_device):
    conf = ("# settings of the pages\n"
            "ui.title = Front door\n"
            "ui.volume:7\n"
            "ui.empty =\n"
            "ui.spaces = a b  c \t\n"
            "ui.text = T\u00fcr\u00f6ffner \u2713\n"
            "ui.twice = first\n"
            "ui.twice = second\n")
    keys = ["ui.title", "ui.volume", "ui.empty", "ui.spaces", "ui.text", "ui.twice",
            "ui.missing", "UI.TITLE"]
    body = ("var keys = %s; for (var i = 0; i < keys.length; ++i) "
            "console.log('getStr ' + keys[i] + ' = [' + plimConfig.getStr(keys[i]) + ']')"
            % json.dumps(keys))
    dev = make_device(pages={"main.qml": page("main", body)}, ui_conf=conf)
    dev.start()
    dev.wait_page_log("getStr UI.TITLE")
    got = [line for line in dev.page_log() if line.startswith("getStr ")]
    assert got == [
        "getStr ui.title = [Front door]",
        "getStr ui.volume = [7]",
        "getStr ui.empty = []",
        "getStr ui.spaces = [a b  c]",
        "getStr ui.text = [T\u00fcr\u00f6ffner \u2713]",
        "getStr ui.twice = [first]",
        "getStr ui.missing = []",
        "getStr UI.TITLE = []",
    ]


def test_pages_see_ui_conf_edited_in_place(make_device):
    body = """
        timer.start()
    }
    Timer { id: timer; interval: 100; repeat: true
        onTriggered: console.log("title = [" + plimConfig.getStr("ui.title") + "]")"""
    dev = make_device(pages={"main.qml": page("main", body)}, ui_conf="ui.title = before\n")
    dev.start()
    dev.wait_page_log("title = [before]")
    dev.write("/apps/curapp/user/ui.conf", "ui.title = after\n")
    dev.wait_page_log("title = [after]")


def test_command_queue_library_is_found_only_in_opt_vond_lib(make_device):
    dev = make_device(pages=PAGES)
    dev.start()
    wexo = [path for path in dev.mapped_files() if "libwexo" in path]
    assert wexo == ["/opt/vond/lib/libwexo.so"]


def test_without_the_library_in_opt_vond_lib_the_process_cannot_start(make_device):
    # The build's own copy is elsewhere on the host; the process must not find it there.
    dev = make_device(pages=PAGES, wexo=None)
    dev.start(wait_ready=False)
    assert dev.wait_exit(20) == 127
    assert "libwexo.so" in dev.stderr()
    assert dev.status_file() is None


def test_page_without_handle_signal_is_reported_once(make_device):
    body = "import QtQuick 2.0\nItem { Component.onCompleted: console.log('page loaded: main') }\n"
    dev = make_device(pages={"main.qml": body})
    dev.start()
    line = "[dorix] the page /apps/uiapp/main.qml has no function handleSignal(data): it " \
           "receives no commands"
    assert dev.wait_syslog(line) == (3, line)
    assert [m for _, m in dev.syslog()].count(line) == 1
    assert dev.status_file() == b"ok"


# ---- a second start while the interface runs ----------------------------------------------------

SECOND = """import QtQuick 2.0
Item {
    width: 640; height: 480
    function handleSignal(data) {
        console.log("signal: [" + data + "]")
        if (data === "second") {
            plimSystem.exec("sh /tmp/second.sh")
            console.log("ran")
        }
    }
}
"""


def run_second(dev, args):
    """Starts the product a second time from the running page's shell, as someone at the
    device's console would, with the running one's environment; returns (status, stdout,
    stderr). A second interface that came up would run until the time-out ends it."""
    argv = list(dev.sandbox.runner) + ["/opt/vond/bin/dorix"] + list(args)
    line = "timeout -s KILL 15 %s >/tmp/second.out 2>/tmp/second.err; echo $? >/tmp/second.rc" \
        % " ".join(shlex.quote(a) for a in argv)
    dev.write("/tmp/second.sh", line + "\n")
    dev.send_cmd(b"qml second")
    dev.wait_page_log("ran", timeout=30)
    # Under a user-mode emulator `timeout` is the build machine's own program, which cannot
    # preload the sandbox's ARM framebuffer stand-in; its loader says so. Not the product's words.
    err = "".join(line for line in dev.read("/tmp/second.err").decode().splitlines(True)
                  if not line.startswith("ERROR: ld.so: object "))
    return int(dev.read("/tmp/second.rc")), dev.read("/tmp/second.out").decode(), err


LAYERS = ("/dev/fb/2", "/dev/fb3", "/dev/fb/3")


@pytest.mark.parametrize("args, status, out, err", [
    (["--help"], 0, "usage: ", None),
    (["--version"], 0, "dorix 0.1.0\n", None),
    (["--chek-page", "main.qml"], 2, None, "unknown option '--chek-page'"),
    (["-x"], 2, None, "unknown option '-x'"),
    ([], 1, None, "dorix: another instance is running (/run/dorix.lock is locked); not starting"),
    # Qt's own options pass; the lock still keeps the second one out.
    (["-platform", "offscreen"], 1, None, "another instance is running"),
    (["-qmljsdebugger=port:3768"], 1, None, "another instance is running"),
], ids=["help", "version", "misspelt-option", "unknown-option", "second-instance",
        "qt-option", "qt-option-joined"])
def test_second_start_leaves_the_running_interface_alone(make_device, args, status, out, err):
    dev = make_device(pages={"main.qml": SECOND})
    dev.start()
    send_until_handled(dev, "first")
    layers = {path: dev.read(path) for path in LAYERS if dev.exists(path)}
    queues = dev.mqueues()
    history = len(dev.status_history())
    display_calls = dev.fb_log()

    got_status, got_out, got_err = run_second(dev, args)
    assert got_status == status, (got_out, got_err)
    if out is None:
        assert got_out == ""
    else:
        assert got_out.startswith(out), got_out
    if err is None:
        assert got_err == ""
    else:
        assert err in got_err
        if status == 2:
            assert "usage: " in got_err

    # The running interface lost nothing: its status file was never touched, its display layers
    # are as they were, its queues are the same and the next command still reaches its page.
    assert dev.status_history()[history - 1:] == [b"ok"]
    assert {path: dev.read(path) for path in layers} == layers
    assert dev.fb_log() == display_calls
    assert dev.mqueues() == queues
    dev.send_cmd(b"qml after")
    dev.wait_page_log("signal: [after]")
    assert dev.exit_status() is None
    assert dev.status_file() == b"ok"


# ---- the order of start-up and shutdown, as the process's own system calls show it ---------------

TRACE = "/tmp/dorix.trace"

# What each step leaves in the system calls of the main thread, in the order the steps must
# come. A step moved before or after another changes the order of its calls.
STARTUP_STEPS = [
    ("splash frame 1 read", r'openat\(.*"/opt/zabu/data/splash1\.yuv"'),
    ("screen switched to video", r'openat\(.*"/dev/fb/2"'),
    ("status file removed", r'unlink\("/var/run/dorix\.status"\)'),
    ("ui.conf opened", r'openat\(.*"/apps/curapp/user/ui\.conf"'),
    ("first page read", r'openat\(.*"/apps/uiapp/main\.qml"'),
    ("command queue created", r'mq_open\("DorixCmdQ", [^)]*O_CREAT'),
    ("presence sensor opened", r'openat\(.*"/dev/flexio/input"'),
    ("user.conf read for the video mode", r'openat\(.*"/opt/vond/config/user\.conf"'),
    ("status file written", r'rename\("/var/run/dorix\.status\.new", "/var/run/dorix\.status"\)'),
]
SHUTDOWN_STEPS = [
    ("status file removed", r'unlink\("/var/run/dorix\.status"\)'),
    ("bridge woken by \"quit\"", r'mq_timedsend\(\d+, "quit"'),
    ("presence sensor closed", r"close\(SENSOR\)"),
    ("command queue closed", r"close\(CMDQ\)"),
    ("process ended", r"exit_group\(0\)"),
]


def main_thread_calls(trace):
    """The calls of the first process of an strace -f log, each on one line again where another
    thread's call came in between."""
    lines = trace.splitlines()
    main = lines[0].split()[0]
    calls, pending = [], None
    for line in lines:
        pid, _, text = line.partition(" ")
        if pid != main:
            continue
        text = text.strip()
        if text.endswith("<unfinished ...>"):
            pending = text[:-len("<unfinished ...>")].rstrip()
        elif text.startswith("<..."):
            calls.append((pending or "") + text.split("resumed>", 1)[-1])
            pending = None
        else:
            calls.append(text)
    return main, calls


def step_order(calls, steps, first=0):
    """Index of each step's first call from `first` on; None for a step never seen."""
    return [next((i for i in range(first, len(calls)) if re.search(pattern, calls[i])), None)
            for _, pattern in steps]


@pytest.mark.skipif(bool(os.environ.get("DORIX_RUNNER")),
                    reason="under an emulator the trace shows the emulator's own calls")
def test_start_up_and_shutdown_keep_their_order(make_device):
    env = {}
    if "address" in os.environ.get("DORIX_SANITIZE", ""):
        # LeakSanitizer cannot work under a tracer and would end the process with status 1.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                     "verify_asan_link_order=0",
                                                     "detect_leaks=0"]))
    dev = make_device(ui_conf="ui.call.hangup = 1\n", user_conf="video.call.mode = 1\n", env=env,
                      runner=[shutil.which("strace"), "-D", "-f", "-q", "-o", TRACE,
                              "-e", "trace=openat,unlink,rename,mq_open,mq_timedsend,close,"
                              "exit_group", "-e", "signal=none"])
    dev.start()
    dev.signal(signal.SIGTERM)
    assert dev.wait_exit() == 0
    # The tracer writes the process's end last; the sandbox, and the tracer in it, stay up
    # until it has.
    def trace_ended():
        trace = dev.read(TRACE).decode(errors="replace") if dev.exists(TRACE) else ""
        main = trace.split(None, 1)[0] if trace else None
        return main and re.search(r"^%s +\+\+\+ exited with" % main, trace, re.M) and trace
    trace = dev.wait_until(trace_ended, timeout=20, what="the end of the trace",
                           detail=lambda: dev.read(TRACE)[-2000:] if dev.exists(TRACE) else None)
    main, calls = main_thread_calls(trace)

    start = step_order(calls, STARTUP_STEPS)
    assert None not in start, list(zip([n for n, _ in STARTUP_STEPS], start))
    assert start == sorted(start), [step[0] for _, step in sorted(zip(start, STARTUP_STEPS))]

    # The descriptors the bridge holds, by the numbers its open calls returned.
    def opened(pattern):
        found = re.search(pattern + r".*= (\d+)$", "\n".join(calls), re.M)
        assert found, pattern
        return found.group(1)
    steps = [(name, pattern.replace("CMDQ", opened(r'mq_open\("DorixCmdQ", [^)]*O_CREAT'))
              .replace("SENSOR", opened(r'openat\(.*"/dev/flexio/input"')))
             for name, pattern in SHUTDOWN_STEPS]
    ready = start[-1]
    end = step_order(calls, steps, first=ready + 1)
    assert None not in end, list(zip([n for n, _ in steps], end))
    assert end == sorted(end), [step[0] for _, step in sorted(zip(end, steps))]
