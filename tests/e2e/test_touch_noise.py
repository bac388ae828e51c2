# SPDX-License-Identifier: MIT
"""Faults on the touch line and in tslib's modules, in the real process in the device sandbox:
random bytes, long runs without a packet start, a module that aborts or hangs, a hang-up in the
middle of noise. tslib runs in a reader process of the interface's own; whatever happens to it,
the interface answers and, once the line is sane again, a tap lands where the calibration says.
The longer soak of random streams is bench/touch_noise_soak.py."""

import os
import random
import sysconfig
import time

import pytest

from dorixsim.callpage import PageCaller
from dorixsim.touch import packet
from test_touch import LIST_PAGE, TAP_PAGE, touches, near

# The test modules (sim/tslib) sit beside copies of tslib's own in the sandbox, which tslib is
# told to load from with its own variable.
MODULES = os.environ.get("DORIX_TS_MODULES")
TS_DIR = "/opt/tstest"
# Raw point at which the test modules act.
TRIGGER = packet(7, 7, True) + packet(7, 7, False)

READER_DIED = "[touch] touch reader "


def host_module_dir():
    """tslib's own modules for the build machine (other architectures' may be installed too)."""
    path = "/usr/lib/%s/ts0" % sysconfig.get_config_var("MULTIARCH")
    return path if os.path.exists(path + "/touchkit.so") else None


def start(make_device, fault=None, page=TAP_PAGE):
    kwargs = {}
    if fault:
        system = host_module_dir()
        module = os.path.join(MODULES or "", fault + ".so")
        if os.environ.get("DORIX_RUNNER") or not system or not os.path.exists(module):
            pytest.skip("needs the build's test modules for the build machine's tslib")
        files = {TS_DIR + "/%s.so" % name: open(os.path.join(system, name + ".so"), "rb").read()
                 for name in ("touchkit", "linear")}
        files[TS_DIR + "/%s.so" % fault] = open(module, "rb").read()
        kwargs = dict(files=files, env={"TSLIB_PLUGINDIR": TS_DIR},
                      ts_conf="module_raw touchkit\nmodule %s\nmodule linear\n" % fault)
    dev = make_device(pages={"main.qml": page}, ui_conf="ui.page.home = main\n", **kwargs)
    dev.start()
    return dev, PageCaller(dev)


def presses(dev):
    return touches(dev, "press")


def tap_lands_soon(dev, point, within=2.5):
    """Taps at the point until a press lands there; a reader that is being started again flushes
    what came before it, so one tap may be lost. Returns how long it took."""
    begun = time.monotonic()
    while True:
        wait_line_taken(dev, within - (time.monotonic() - begun))
        seen = len(presses(dev))
        released = len(touches(dev, "release"))
        dev.tap(*point)
        try:
            # A press there, or a release there: a press that noise left down (and that the
            # driver took as a finger) is moved to the tap and lifted there, as a finger would.
            dev.wait_page_log(lambda _: any(near(p, point) for p in presses(dev)[seen:]) or
                              any(near(r, point) for r in touches(dev, "release")[released:]),
                              timeout=0.4)
            return time.monotonic() - begun
        except Exception:
            assert time.monotonic() - begun < within, \
                "no tap landed at %s within %s s: %s; page %s; line %s; readers %s" % (
                    point, within, dev.syslog()[-5:], dev.page_log()[-6:], dev.touch_state(),
                    [(c["state"], c["wchan"]) for c in dev.children().values()])


def line_taken(dev):
    """Nothing left on the line and a reader waiting for more: a tap now is read."""
    if dev.touch_state()["queued"]:
        return False
    children = list(dev.children().values())
    return len(children) == 1 and "poll" in children[0]["wchan"]


def wait_line_taken(dev, within):
    dev.wait_until(lambda: line_taken(dev), timeout=max(within, 0),
                   what="the line to be read empty", detail=lambda: dev.syslog()[-5:],
                   interval=0.01)


def reader(dev):
    """The one reader process of the interface, and its pid."""
    children = dev.children()
    assert len(children) == 1, children
    (pid, info), = children.items()
    assert info["state"] != "Z", info
    return pid, info


def answers(dev, page):
    assert page.call("geometry")["fullScreen"]
    assert dev.exit_status() is None


def deaths(dev):
    """One line per reader that ended (a crash, or a read failure after the line had worked)."""
    return [m for _, m in dev.syslog()
            if m.startswith("[touch] ") and "; starting a new reader in " in m]


def run_streams(dev, page, count, seed, size=4096, waits=None):
    """`count` random streams of up to `size` bytes, each followed by a tap that must land.
    Returns (readers that died, seconds to the landing tap for each stream); `waits`, if given,
    gets the seconds as they are taken."""
    rng = random.Random(seed)
    waits = [] if waits is None else waits
    for i in range(count):
        dev.touch_raw(bytes(rng.randrange(256) for _ in range(rng.randint(1, size))))
        waits.append(tap_lands_soon(dev, (40 + (i * 37) % 720, 40 + (i * 53) % 520)))
    answers(dev, page)
    return len(deaths(dev)), waits


def test_random_streams_leave_the_interface_and_touch_working(make_device):
    dev, page = start(make_device)
    pid = dev.proc_file("stat").split()[0]
    died, waits = run_streams(dev, page, 200, seed=20)
    # The same process all along, with one reader at the end.
    assert dev.proc_file("stat").split()[0] == pid
    reader(dev)
    waits.sort()
    print("200 streams: %d readers died; tap landed after p50 %.3f s, max %.3f s"
          % (died, waits[len(waits) // 2], waits[-1]))


def test_noise_before_the_first_tap(make_device):
    # Noise on a line that has not given a packet yet is no sign of a wrong driver: these first
    # streams make touchkit's reads fail (EFAULT) or abort before any tap.
    dev, page = start(make_device)
    run_streams(dev, page, 5, seed=3)
    reader(dev)
    assert not [m for _, m in dev.syslog() if "touch is off" in m]


@pytest.mark.parametrize("run", [
    pytest.param(b"\x00" * 4096, id="zeros"),
    pytest.param(b"\x55" * 97, id="just-over-the-driver-buffer"),
    pytest.param(bytes(random.Random(7).randrange(0x80) for _ in range(4096)), id="no-start-byte"),
])
def test_long_runs_without_a_packet_start(make_device, run):
    dev, page = start(make_device)
    tap_lands_soon(dev, (100, 100))
    dev.touch_raw(run)
    tap_lands_soon(dev, (500, 300))
    answers(dev, page)
    reader(dev)


@pytest.mark.parametrize("fault,signal_number", [("abort", 6), ("hang", 14)])
def test_module_fault_costs_only_the_reader(make_device, fault, signal_number):
    dev, page = start(make_device, fault)
    tap_lands_soon(dev, (100, 100))
    first, _ = reader(dev)
    dev.touch_raw(TRIGGER)
    _, line = dev.wait_syslog(lambda m: m.startswith(READER_DIED), timeout=10)
    assert "signal %d " % signal_number in line, line
    tap_lands_soon(dev, (500, 300))
    answers(dev, page)
    # One line for the one death, a new reader and no zombie of the old one.
    assert len(deaths(dev)) == 1, deaths(dev)
    second, _ = reader(dev)
    assert second != first
    assert dev.process(first) is None


def test_finger_down_when_the_reader_dies_is_lifted(make_device):
    dev, page = start(make_device, "abort")
    dev.touch_events([(0, 300, 200, True)])
    dev.wait_page_log(lambda _: len(presses(dev)) == 1)
    dev.touch_raw(TRIGGER)
    dev.wait_page_log(lambda _: len(touches(dev, "release")) == 1, timeout=10)
    assert near(touches(dev, "release")[0], (300, 200))
    tap_lands_soon(dev, (500, 300))


def test_hang_up_in_the_middle_of_noise(make_device):
    dev, page = start(make_device)
    tap_lands_soon(dev, (100, 100))
    dev.touch_raw(bytes(random.Random(3).randrange(256) for _ in range(2048)))
    dev.hangup_touch()
    dev.wait_syslog("[touch] touch device /dev/ttyS1 hung up; touch is off", timeout=10)
    answers(dev, page)
    # Touch stays off, as on any hang-up: the reader has gone and is not started again.
    dev.wait_until(lambda: not dev.children(), timeout=5, what="the reader to end",
                   detail=dev.children)
    assert len([m for _, m in dev.syslog() if "hung up" in m]) == 1


def test_reader_holds_only_the_line_and_its_socket(make_device):
    dev, page = start(make_device)
    tap_lands_soon(dev, (100, 100))
    _, info = reader(dev)
    assert info["comm"] == "dorix-touch"
    if not os.environ.get("DORIX_RUNNER"):
        # The reader program installed beside the interface, which links no Qt. Under a
        # user-mode emulator the reader is the interface's forked copy, which keeps the
        # interface's command line.
        assert info["exe"] == "/opt/vond/bin/dorix-touch", info
        assert info["cmdline"][1] == "--touch-reader"
    fds = info["fds"]
    # The standard three, the socket to the interface at 3 and the controller's line: none of
    # the interface's own descriptors (queues, framebuffers, the log, its own end of the socket).
    extra = {fd: target for fd, target in fds.items() if fd not in ("0", "1", "2", "3")}
    assert fds["3"].startswith("socket:"), fds
    assert len(extra) == 1, fds
    assert not list(extra.values())[0].startswith(("socket:", "pipe:", "anon_inode:")), fds


def test_reader_ends_with_the_interface_killed(make_device):
    dev, page = start(make_device)
    pid, _ = reader(dev)
    dev.signal(9)
    dev.wait_exit()
    # Gone, or a zombie left to the sandbox's init: the interface is no longer there to reap it.
    dev.wait_until(lambda: (dev.process(pid) or {"state": "Z"})["state"] == "Z", timeout=5,
                   what="the reader to end", detail=lambda: dev.process(pid))


@pytest.mark.parametrize("fault", [None, "tvshift"], ids=["tslib-time", "wall-clock-set-back"])
def test_flick_keeps_going_whatever_the_wall_clock_does(make_device, fault):
    """tslib stamps samples with the wall clock; here it steps back 10 ms at every sample from
    past 2^32 ms. Event times come from a monotonic clock instead, so a quick swipe still flicks
    the list on beyond where the finger left it."""
    dev, page = start(make_device, fault, page=LIST_PAGE)
    dev.swipe(200, 440, 200, 190, ms=120, steps=6)
    line = dev.wait_page_log(lambda l: l.startswith("moved to "), timeout=10)
    # The finger took the list 250 px (less the drag distance): a flick takes it further.
    assert float(line.split()[-1]) > 350, line
