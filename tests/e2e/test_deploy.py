# SPDX-License-Identifier: MIT
"""Deployment on the device: the service manager's view of the process (readiness with the status
file, a watchdog fed by the GUI thread, stopping) and the installed layout with its service unit.

The service manager's end of the notify protocol is a datagram socket of the test's own at the
device path where systemd keeps it."""

import os
import re
import shlex
import shutil
import signal
import socket
import subprocess
import threading
import time

import pytest

NOTIFY_PATH = "/run/systemd/notify"
WATCHDOG_USEC = 400000
BLOCK_SECONDS = 3

PAGE = """import QtQuick 2.0
Item {
    function handleSignal(data) {
        console.log("signal:" + data)
        if (data === "block") {
            console.log("blocking")
            plimSystem.exec("sleep %d")
            console.log("unblocked")
        } else if (data === "volume") {
            console.log("setting volume")
            plimMedia.setSpeakerVolume("5")
            console.log("volume set")
        } else if (data === "spin") {
            console.log("spinning")
            var end = Date.now() + %d
            while (Date.now() < end) {}
            console.log("unspun")
        }
    }
}
""" % (BLOCK_SECONDS, BLOCK_SECONDS * 1000)


class NotifyListener:
    """Records every notify message with its arrival time and, for READY=1, what the status file
    held at that moment."""

    def __init__(self, dev):
        self.dev = dev
        host = dev.sandbox.host_path(NOTIFY_PATH)
        os.makedirs(os.path.dirname(host), exist_ok=True)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        # The sandbox's directory can be deeper than sun_path holds: bind through a descriptor.
        dirfd = os.open(os.path.dirname(host), os.O_RDONLY | os.O_DIRECTORY)
        try:
            self.sock.bind("/proc/self/fd/%d/%s" % (dirfd, os.path.basename(host)))
        finally:
            os.close(dirfd)
        self.sock.settimeout(0.1)
        self.records = []  # (monotonic time, message, status file at READY=1 or None)
        self.changed = threading.Condition()
        self.done = False
        self.thread = threading.Thread(target=self._loop, daemon=True)
        self.thread.start()

    def _loop(self):
        while not self.done:
            try:
                data = self.sock.recv(4096)
            except socket.timeout:
                continue
            except OSError:
                return
            now = time.monotonic()
            for line in data.decode("latin-1").split("\n"):
                if not line:
                    continue
                status = self.dev.status_file() if line == "READY=1" else None
                with self.changed:
                    self.records.append((now, line, status))
                    self.changed.notify_all()

    def close(self):
        self.done = True
        self.thread.join(2)
        self.sock.close()

    def messages(self):
        with self.changed:
            return [m for _, m, _ in self.records]

    def times(self, message):
        with self.changed:
            return [t for t, m, _ in self.records if m == message]

    def wait(self, message, count=1, timeout=10):
        deadline = time.monotonic() + timeout
        with self.changed:
            while sum(1 for _, m, _ in self.records if m == message) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("%d x %r not received within %ss; got %r"
                                         % (count, message, timeout,
                                            [m for _, m, _ in self.records]))
                self.changed.wait(left)


@pytest.fixture
def notifying(make_device):
    """A device whose process runs as under the service manager with a watchdog of 400 ms, with
    the recorded notify messages."""
    listeners = []

    def make(**kwargs):
        env = {"NOTIFY_SOCKET": NOTIFY_PATH, "WATCHDOG_USEC": str(WATCHDOG_USEC)}
        env.update(kwargs.pop("env", {}))
        dev = make_device(pages={"main.qml": PAGE}, env=env, **kwargs)
        listener = NotifyListener(dev)
        listeners.append(listener)
        dev.start()
        return dev, listener

    yield make
    for listener in listeners:
        listener.close()


@pytest.fixture
def managed(notifying):
    if not systemd_build():
        pytest.skip("built without systemd: no notify protocol")
    return notifying


def test_without_systemd_nothing_is_sent(notifying):
    if systemd_build():
        pytest.skip("built for systemd")
    dev, notify = notifying()
    dev.wait_ready()
    dev.send_cmd(b"qml ping")
    dev.wait_page_log("signal:ping")
    assert dev.stop(signal.SIGTERM) == 0
    assert notify.messages() == []


def test_ready_once_with_the_status_file_written(managed):
    dev, notify = managed()
    notify.wait("READY=1")
    ready = [r for r in notify.records if r[1] == "READY=1"]
    assert ready[0][2] == b"ok", "READY=1 came before the status file read \"ok\""
    notify.wait("WATCHDOG=1", count=3)
    assert notify.messages().count("READY=1") == 1


def test_watchdog_fed_at_half_the_timeout_while_the_event_loop_runs(managed):
    dev, notify = managed()
    notify.wait("READY=1")
    notify.wait("WATCHDOG=1", count=8)
    times = notify.times("WATCHDOG=1")
    gaps = sorted(b - a for a, b in zip(times, times[1:]))
    median = gaps[len(gaps) // 2]
    # Half of WATCHDOG_USEC is 0.2 s; the median stays clear of the machine's hiccups.
    assert 0.1 <= median <= 0.3, gaps


def watchdog_gaps(notify, since):
    """(gap, start of the gap) between the keep-alives that came after `since`."""
    times = [t for t in notify.times("WATCHDOG=1") if t >= since]
    return [(b - a, a) for a, b in zip(times, times[1:])]


def hold_gui_thread(dev, notify, text, began, ended):
    """Has the page hold its GUI thread for BLOCK_SECONDS on "qml <text>"; returns when the
    keep-alives after it have come. The times it was sent and it ended."""
    notify.wait("READY=1")
    notify.wait("WATCHDOG=1", count=3)
    sent = time.monotonic()
    dev.send_cmd(b"qml " + text)
    dev.wait_page_log(began)
    dev.wait_page_log(ended, timeout=BLOCK_SECONDS + 10)
    done = time.monotonic()
    resumed = len(notify.times("WATCHDOG=1"))
    notify.wait("WATCHDOG=1", count=resumed + 3)
    return sent, done


@pytest.mark.parametrize("text, began, ended", [
    (b"block", "blocking", "unblocked"),              # the page's own shell command
    (b"volume", "setting volume", "volume set"),      # a mixer that takes its time
], ids=["exec", "mixer"])
def test_page_waiting_for_a_command_keeps_the_watchdog_fed(managed, text, began, ended):
    dev, notify = managed()
    dev.set_amixer_delay(BLOCK_SECONDS)
    sent, done = hold_gui_thread(dev, notify, text, began, ended)
    # The GUI thread sat in the command for seconds, many watchdog time-outs; the keep-alives
    # went on all along, never as far apart as the time-out.
    gaps = watchdog_gaps(notify, sent - 1)
    assert max(gaps)[0] < WATCHDOG_USEC / 1e6, gaps
    assert sum(1 for _, began in gaps if began < done) >= BLOCK_SECONDS / (WATCHDOG_USEC / 1e6)
    assert dev.exit_status() is None


def test_page_stuck_in_a_loop_stops_the_watchdog(managed):
    dev, notify = managed()
    sent, _ = hold_gui_thread(dev, notify, b"spin", "spinning", "unspun")
    gaps = watchdog_gaps(notify, sent - 1)
    longest, began = max(gaps)
    # No keep-alive while the page's script holds the GUI thread, however busy the machine;
    # before and after it they come every 0.2 s.
    assert longest >= BLOCK_SECONDS - 0.5, gaps
    assert began >= sent - 0.5, "the pause began before the page spun: %r" % gaps
    assert dev.exit_status() is None


def test_stopping_sent_at_shutdown_and_no_keep_alive_after_it(managed):
    dev, notify = managed()
    notify.wait("READY=1")
    notify.wait("WATCHDOG=1", count=2)
    assert dev.stop(signal.SIGTERM) == 0
    notify.wait("STOPPING=1", timeout=5)
    messages = notify.messages()
    assert messages.count("STOPPING=1") == 1
    assert "WATCHDOG=1" not in messages[messages.index("STOPPING=1"):]


def test_without_a_watchdog_only_ready_and_stopping(managed):
    dev, notify = managed(env={"WATCHDOG_USEC": None})
    notify.wait("READY=1")
    dev.send_cmd(b"qml ping")
    dev.wait_page_log("signal:ping")
    assert dev.stop(signal.SIGTERM) == 0
    notify.wait("STOPPING=1", timeout=5)
    assert notify.messages() == ["READY=1", "STOPPING=1"]


# ---- installed layout ---------------------------------------------------------------------------

def build_dir():
    """The CMake tree that built the binary under test."""
    if os.environ.get("DORIX_BUILD"):
        return os.environ["DORIX_BUILD"]
    path = os.path.dirname(os.path.abspath(os.environ.get("DORIX_BIN", "")))
    while path != "/":
        if os.path.exists(os.path.join(path, "CMakeCache.txt")):
            return path
        path = os.path.dirname(path)
    pytest.skip("DORIX_BIN is not inside a CMake build tree")


def systemd_build():
    """Whether the binary under test was built for systemd (the default)."""
    try:
        value = cache_value(build_dir(), "DORIX_SYSTEMD")
    except pytest.skip.Exception:
        return True
    return value not in ("OFF", "FALSE", "0", "NO")


def cache_value(build, name):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            key, _, value = line.partition("=")
            if key.split(":")[0] == name:
                return value.strip()
    return None


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    build = build_dir()
    prefix = str(tmp_path_factory.mktemp("install") / "usr")
    out = subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                         capture_output=True, text=True)
    assert out.returncode == 0, out.stdout + out.stderr
    return build, prefix


def test_install_layout(installed):
    build, prefix = installed
    binary = os.path.join(prefix, "bin", "dorix")
    assert os.access(binary, os.X_OK)
    unit = os.path.join(prefix, "lib/systemd/system/dorix.service")
    script = os.path.join(prefix, "etc/init.d/dorix")
    if systemd_build():
        with open(unit) as f:
            assert "ExecStart=%s\n" % binary in f.read()
        assert not os.path.exists(script)
    else:
        assert not os.path.exists(unit), "an image without systemd has no use for the unit"
        assert os.access(script, os.X_OK)
        with open(script) as f:
            assert "\nDAEMON=%s\n" % binary in f.read()

    # The font configuration the unit or init script names is the one installed with it.
    fonts = os.path.join(prefix, "share/dorix/fonts.conf")
    assert os.path.isfile(fonts)
    with open(unit if systemd_build() else script) as f:
        assert "FONTCONFIG_FILE=%s\n" % fonts in f.read()

    demo = os.path.join(os.path.dirname(__file__), "..", "..", "sim", "pages", "demo")
    if os.path.isdir(demo):
        examples = os.path.join(prefix, "share/dorix/examples/demo")
        assert sorted(os.listdir(examples)) == sorted(os.listdir(demo))

    wexo = [os.path.join(d, f) for d, _, files in os.walk(prefix) for f in files
            if f.startswith("libwexo")]
    if cache_value(build, "DORIX_INSTALL_WEXO") in ("ON", "TRUE", "1", "YES"):
        assert wexo == [os.path.join(prefix, "lib", "libwexo.so")]
    else:
        assert wexo == [], "device images carry the device maker's library, not ours"


def installed_unit(installed):
    if not systemd_build():
        pytest.skip("built without systemd: no unit")
    return os.path.join(installed[1], "lib/systemd/system/dorix.service")


@pytest.mark.skipif(not shutil.which("systemd-analyze"), reason="needs systemd-analyze")
def test_service_unit_verifies(installed):
    unit = installed_unit(installed)
    # verify also runs man for the unit's Documentation=: the page installed beside the unit.
    out = subprocess.run(["systemd-analyze", "verify", unit], capture_output=True, text=True,
                         env={**os.environ, "MANPATH": os.path.join(installed[1], "share/man")})
    # verify also reports unknown settings and values, but only as text with status 0.
    assert out.returncode == 0 and not (out.stdout + out.stderr).strip(), \
        out.stdout + out.stderr


def unit_settings(path):
    """(key, value) of every setting of a unit file, continuation lines joined."""
    settings = []
    with open(path) as f:
        text = re.sub(r"\\\n", " ", f.read())
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith(("#", ";", "[")):
            continue
        key, _, value = line.partition("=")
        settings.append((key.strip(), value.strip()))
    return settings


# The settings whose paths systemd sets up in the process's mount namespace: a path that does not
# exist fails the set-up (226/NAMESPACE) and, with restarts unlimited, keeps the screen dark for
# ever, unless it is marked optional with "-".
NAMESPACE_PATHS = {"ReadWritePaths", "ReadOnlyPaths", "InaccessiblePaths", "ExecPaths",
                   "NoExecPaths", "BindPaths", "BindReadOnlyPaths"}
# Paths that a board variant, a driver that probes late or a missing device can take away.
DEVICE_PATHS = ("/sys/", "/dev/", "/proc/")


def test_service_unit_device_paths_are_optional(installed):
    unit = installed_unit(installed)
    paths = [(key, word) for key, value in unit_settings(unit) if key in NAMESPACE_PATHS
             for word in value.split()]
    assert ("ReadWritePaths", "-/sys/devices/platform/davinci_pwm0.0/backlight_duty") in paths
    required = [(key, word) for key, word in paths
                if word.lstrip("+").startswith(DEVICE_PATHS)]
    assert required == [], "device paths that must exist for the service to start"


def stop_post_commands(unit):
    """ExecStopPost= command lines as argument lists, unescaped as systemd does ("$$" is "$")."""
    commands = []
    for key, value in unit_settings(unit):
        if key == "ExecStopPost":
            words = shlex.split(value.lstrip("-@:+!"))
            commands.append([w.replace("$$", "$") for w in words])
    return commands


# What the service manager runs once the process has ended, for each way it can end; "sleep" is a
# stand-in that records its argument. Runs with a private /run, like the init script's test.
@pytest.mark.skipif(not shutil.which("bwrap"), reason="needs bubblewrap")
@pytest.mark.parametrize("result, exit_code, exit_status, pause", [
    ("protocol", "exited", "0", ["10"]),      # the page failed to load: retried slowly
    ("exit-code", "exited", "1", []),         # a failure: restarted after RestartSec
    ("signal", "killed", "SEGV", []),
    ("watchdog", "dumped", "ABRT", []),
    ("success", "exited", "0", []),           # a stop: nothing to wait for
], ids=["page-failed", "failed", "crashed", "hung", "stopped"])
def test_service_unit_retries_a_page_that_failed_to_load_slowly(installed, tmp_path, result,
                                                                exit_code, exit_status, pause):
    commands = stop_post_commands(installed_unit(installed))
    fake = tmp_path / "bin"
    fake.mkdir()
    (fake / "sleep").write_text("#!/bin/sh\necho \"$@\" >>\"$SLEEPS\"\n")
    (fake / "sleep").chmod(0o755)
    sleeps = tmp_path / "sleeps"
    script = "printf ok >/var/run/dorix.status\n" + "".join(
        " ".join(shlex.quote(w) for w in command) + "\n" for command in commands) + \
        "[ ! -e /var/run/dorix.status ] || echo 'status file left'\n"
    env = {"PATH": "%s:/usr/bin:/bin" % fake, "SLEEPS": str(sleeps), "SERVICE_RESULT": result,
           "EXIT_CODE": exit_code, "EXIT_STATUS": exit_status}
    out = subprocess.run(["bwrap", "--dev-bind", "/", "/", "--tmpfs", "/run", "--die-with-parent",
                          "/bin/sh", "-ec", script], env=env, capture_output=True, text=True,
                         timeout=60)
    assert (out.returncode, out.stdout) == (0, ""), out.stderr
    assert (sleeps.read_text().split() if sleeps.exists() else []) == pause


# The confinement of the unit, as systemd rates it: 10 is a service that may do anything, the
# unit as it was before its confinement rated 9.6. The process keeps root and its devices, so
# what is left is what its features need.
MAX_EXPOSURE = 3.0


@pytest.mark.skipif(not shutil.which("systemd-analyze"), reason="needs systemd-analyze")
def test_service_unit_exposure(installed):
    unit = installed_unit(installed)
    out = subprocess.run(["systemd-analyze", "security", "--offline=true", "--threshold=30",
                          "--no-pager", unit], capture_output=True, text=True)
    found = re.search(r"Overall exposure level for dorix\.service: (\d+\.\d+)", out.stdout)
    assert found, out.stdout + out.stderr
    exposure = float(found.group(1))
    print("exposure level %.1f" % exposure)
    assert out.returncode == 0 and exposure <= MAX_EXPOSURE, out.stdout


def test_init_script_is_shell(installed):
    if systemd_build():
        pytest.skip("built for systemd: no init script")
    script = os.path.join(installed[1], "etc/init.d/dorix")
    for shell in ("/bin/sh", shutil.which("busybox")):
        if shell:
            argv = [shell] + (["sh"] if shell.endswith("busybox") else []) + ["-n", script]
            out = subprocess.run(argv, capture_output=True, text=True)
            assert out.returncode == 0, out.stderr


# A stand-in for the process: counts its runs, fails the first `FAILS` of them with status
# `FAKE_STATUS` (0: its page did not load), and otherwise reports "ok" and runs until SIGTERM,
# which it answers with a clean exit. It records when each run began.
FAKE_DAEMON = r"""#!/bin/sh
echo "run $(date +%s)" >>"$FAKE_RUNS"
[ "$(wc -l <"$FAKE_RUNS")" -gt "$FAKE_FAILS" ] || exit "$FAKE_STATUS"
printf ok >/var/run/dorix.status
trap 'exit 0' TERM
while :; do sleep 0.05; done
"""

# Runs inside a mount namespace of its own with a private /run: start, wait for the outcome
# (the stand-in up and reporting "ok", or the supervisor gone after a clean exit), stop.
DRIVER = r"""
wait_for() {
    tries=0
    until eval "$1"; do
        tries=$((tries + 1))
        [ $tries -lt 400 ] || { echo "timed out waiting for: $1"; return 1; }
        sleep 0.05
    done
}
"$SCRIPT" start || exit 1
wait_for '[ "$(cat /var/run/dorix.status 2>/dev/null)" = ok ]' || exit 1
"$SCRIPT" status >/dev/null && echo "running"
"$SCRIPT" stop
echo "runs $(wc -l <"$FAKE_RUNS")"
"$SCRIPT" status >/dev/null || echo "stopped"
[ ! -e /var/run/dorix.status ] || echo "status file left"
[ ! -e /var/run/dorix-supervisor.pid ] || echo "pid file left"
! pgrep -f "$FAKE_DAEMON" >/dev/null || echo "process left"
"""


@pytest.mark.skipif(not shutil.which("bwrap"), reason="needs bubblewrap")
@pytest.mark.parametrize("path", ["/usr/sbin:/usr/bin:/sbin:/bin", "/usr/bin:/bin"],
                         ids=["start-stop-daemon", "plain-shell"])
@pytest.mark.parametrize("fails, status, expected, pause", [
    (2, 1, ["running", "runs 3", "stopped"], 2),    # restarted 2 s after each failure
    (0, 1, ["running", "runs 1", "stopped"], None),
    (2, 0, ["running", "runs 3", "stopped"], 4),    # a page that did not load: PAGE_RETRY
], ids=["fails-twice", "stays-up", "page-fails-twice"])
def test_init_script_supervises_the_process(installed, tmp_path, path, fails, status, expected,
                                            pause):
    if systemd_build():
        pytest.skip("built for systemd: no init script")
    if "sbin" in path and not shutil.which("start-stop-daemon", path=path):
        pytest.skip("no start-stop-daemon here")
    fake = tmp_path / "fake-dorix"
    fake.write_text(FAKE_DAEMON)
    fake.chmod(0o755)
    with open(os.path.join(installed[1], "etc/init.d/dorix")) as f:
        text = f.read()
    script = tmp_path / "dorix.init"
    # A pause after a page failure of its own, told apart from the 2 s after a crash.
    text = re.sub(r"(?m)^PAGE_RETRY=.*$", "PAGE_RETRY=4", text)
    script.write_text(re.sub(r"(?m)^DAEMON=.*$", "DAEMON=%s" % fake, text))
    script.chmod(0o755)
    env = {"PATH": path, "SCRIPT": str(script), "FAKE_DAEMON": str(fake),
           "FAKE_RUNS": str(tmp_path / "runs"), "FAKE_FAILS": str(fails),
           "FAKE_STATUS": str(status)}
    out = subprocess.run(["bwrap", "--dev-bind", "/", "/", "--tmpfs", "/run", "--unshare-pid", "--proc", "/proc",
                          "--die-with-parent", "/bin/sh", "-c", DRIVER],
                         env=env, capture_output=True, text=True, timeout=120)
    assert (out.returncode, out.stdout.split("\n")[:-1]) == (0, expected), out.stderr
    starts = [int(line.split()[1]) for line in (tmp_path / "runs").read_text().splitlines()]
    gaps = [b - a for a, b in zip(starts, starts[1:])]
    # Whole seconds of the clock; a pause of N s shows as N or more.
    assert all(gap >= pause for gap in gaps), gaps


def test_libsystemd_linked_only_in_systemd_builds():
    binary = os.environ.get("DORIX_BIN")
    if not binary or not shutil.which("readelf"):
        pytest.skip("needs DORIX_BIN and readelf")
    dynamic = subprocess.run(["readelf", "-d", "--dyn-syms", "-W", binary],
                             capture_output=True, text=True, check=True).stdout
    linked = "[libsystemd.so" in dynamic
    calls = re.search(r"\bsd_(notify|watchdog_enabled)\b", dynamic) is not None
    assert (linked, calls) == (systemd_build(),) * 2, dynamic
