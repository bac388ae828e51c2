#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The device class's budget: guest instructions of the armel build on an emulated ARM926,
counted by a TCG plugin, at the moments that matter on the terminal.

    /usr/bin/python3 bench/device_budget.py --build build/armel [--runs 3] [--short]
                                            [--screenshot-dir DIR] [--pages DIR]

The build directory is one of scripts/cross-build.sh armel (its sysroot is the emulator's
root). Debian's dynamically linked qemu-arm (package qemu-user, which loads plugins; the static
one cannot) is unpacked into <build>/qemu-user with apt-get download and dpkg-deb, never
installed, and the plugin (bench/icount.c) is built there with the host compiler.

The process runs in the device sandbox with the demo pages (or those of --pages, such as a
QtQuick 1 page: docs/examples/quick1) on a 640 x 480, 16 bpp (RGB565)
framebuffer and the environment of the service unit (deploy/dorix.service.in), its QML disk
cache in the unit's cache directory. It prints, as the median over the runs:
  start-up, first   exec to the status file reading "ok", with an empty QML disk cache
  start-up, warm    the same again, with the cache the first start left behind
  (and, but for --short, the first start after `dorix --check-page` of the home page filled
  the cache, as an image can do when it installs the pages)
  idle per second   after the start-up has settled, over 10 s (the demo's clock ticks every 10 s)
  per frame         a 300-row ListView flicked by a swipe on the touch controller: every
                    instruction from the finger's first packet until the list has stopped
                    (idle taken out), divided by the frames the window swapped meanwhile
                    (counted by the lines of the render loop's timing log, which is on for
                    this run only; its own cost, one line to stderr a frame, is in the figure)
  touch reader      exec of the reader program until its own code runs, as the device starts it
                    at start-up and after a reader that noise ended (and the same for the
                    interface's binary in its reader mode); under emulation the reader is a
                    forked copy of the interface, which the start-up figures leave out
  preload           what the sandbox's framebuffer stand-in, preloaded into the process, adds
                    to every start-up figure (`dorix --version` with and without it); a device
                    has no preload
  the floor         the list page again (flicking itself a second after its first frame, since a
                    bare view has no touch reader), on the interface and on Qt's bare
                    QQuickView (bench/bare_view.cpp: the same font configuration, status file and
                    order of libraries, nothing else): first and warm start and instructions per
                    frame. What the interface adds is the difference; the bare view's figures
                    are what Debian's Qt costs on its own on this device class
The plugin writes the running count with clock stamps every millisecond; each moment is cut by
interpolating between the samples around a stamp taken by the sandbox. Instructions say what a
device would spend; the wall times under emulation do not. --short does one run of each with
shorter waits, to keep the benchmark working in CI (no figure is judged there).
--screenshot-dir saves the demo page as shown after each warm start (screen-N.png), for a
before/after comparison of a change (bench/same_screens.py)."""

import argparse
import glob
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TOP, "sim"))

from dorixsim import Device, wait_until  # noqa: E402
from dorixsim.runs import build_artifacts  # noqa: E402
from dorixsim.sandbox import DEMO_PAGES  # noqa: E402

TRIPLET = "arm-linux-gnueabi"
QEMU_DEBS = ("qemu-user", "libcapstone4", "liburing2")
SAMPLES = "/.sim/ctl/icount"        # inside the sandbox; the ctl directory on the host
SCREEN = "640x480x16"
UNIT = os.path.join(TOP, "deploy", "dorix.service.in")
# Variables of the unit that the sandbox must keep its own way: the platform names the
# sandbox's framebuffer file and cannot switch a console it does not have.
SANDBOX_OWNED = {"QT_QPA_PLATFORM"}
# Files the unit names by their installed place, and where the sandbox gets this tree's copy.
# The system's cache directory of fontconfig, the first one the unit's font configuration names.
FONT_CACHE = "/var/cache/fontconfig"
INSTALLED = {"@DORIX_FONTS_CONF@": ("/opt/dorix/share/fonts.conf",
                                    os.path.join(TOP, "deploy", "fonts.conf"))}

FLICK_PAGE = r"""import QtQuick 2.0
ListView {
    id: list
    width: 640; height: 480
    model: 300
    delegate: Rectangle {
        width: list.width; height: 44
        color: index % 2 ? "#222a33" : "#1d242c"
        Text {
            x: 16; anchors.verticalCenter: parent.verticalCenter
            text: "Apartment " + (index + 1) + " - resident " + (300 - index)
            color: "#e8eef4"; font.pixelSize: 20
        }
    }
    onMovementEnded: console.log("flick ended at " + contentY)
    Component.onCompleted: console.log("flick page loaded")
}
"""
# The same list flicking itself once it has been on the screen for a second, for the floor:
# Qt's bare QQuickView (bench/bare_view.cpp) has no touch reader. Both ends are logged with the
# wall clock, the frames drawn between them counted in the same stream.
SELF_FLICK_PAGE = FLICK_PAGE.replace("import QtQuick 2.0", "import QtQuick").replace(
    '    onMovementEnded: console.log("flick ended at " + contentY)\n',
    r"""    onMovementEnded: console.log("flick ended at " + contentY + " " + Date.now())
    property bool shown: false
    Connections {
        target: list.Window.window
        enabled: !list.shown
        function onFrameSwapped() { list.shown = true; settle.start() }
    }
    Timer {
        id: settle
        interval: 1000
        onTriggered: { console.log("flick started " + Date.now()); list.flick(0, -1500) }
    }
""")
# The scene graph's render loop reports each frame it draws on this category, one line each.
FRAME_LOG = {"QT_LOGGING_RULES": "qt.scenegraph.time.renderloop.debug=true"}
FRAME_LINE = re.compile(r"^.*Frame rendered with 'software' renderloop", re.M)


def mega(n, digits=1):
    return "%.*f M" % (digits, n / 1e6)


def unit_environment(path=UNIT):
    """The variables the service unit sets (Environment= lines), in order."""
    env = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line.startswith("Environment="):
                continue
            for word in line[len("Environment="):].split():
                key, sep, value = word.partition("=")
                if sep:
                    env[key] = value
    return env


def ensure_qemu(build):
    """<build>/qemu-user with qemu-arm and its libraries unpacked, and the plugin built."""
    base = os.path.join(build, "qemu-user")
    root = os.path.join(base, "root")
    qemu = os.path.join(root, "usr", "bin", "qemu-arm")
    os.makedirs(base, exist_ok=True)
    if not os.path.exists(qemu):
        debs = os.path.join(base, "debs")
        os.makedirs(debs, exist_ok=True)
        subprocess.run(["apt-get", "download"] + list(QEMU_DEBS), cwd=debs, check=True)
        for deb in sorted(glob.glob(os.path.join(debs, "*.deb"))):
            subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    plugin = os.path.join(base, "libicount.so")
    source = os.path.join(HERE, "icount.c")
    if not os.path.exists(plugin) or os.path.getmtime(plugin) < os.path.getmtime(source):
        subprocess.run([os.environ.get("CC", "cc"), "-O2", "-Wall", "-Wextra", "-shared", "-fPIC",
                        "-pthread", "-o", plugin, source], check=True)
    libs = os.path.join(root, "usr", "lib", "x86_64-linux-gnu")
    return base, qemu, libs, plugin


def runner(build, sysroot):
    base, qemu, libs, plugin = ensure_qemu(build)
    qt = os.path.join(sysroot, "usr", "lib", TRIPLET, "qt6")
    # qemu sends open and access into the sysroot but not statx, which Qt looks for its
    # plugins and QML modules with (see scripts/cross-build.sh). The emulator's own libraries
    # come from the unpacked packages; -U keeps that setting from the guest.
    return base, ["/usr/bin/env", "LD_LIBRARY_PATH=" + libs,
                  "QT_PLUGIN_PATH=%s/plugins" % qt, "QML_IMPORT_PATH=%s/qml" % qt,
                  qemu, "-U", "LD_LIBRARY_PATH", "-cpu", "arm926",
                  "-plugin", "%s,out=%s,period_us=1000" % (plugin, SAMPLES), "-L", sysroot]


def read_samples(path):
    """[(monotonic s, wall-clock s, count)] of the running process. The "end" lines are left
    out: a child that the process forks and that exits without exec writes one with its own
    count."""
    samples = []
    with open(path) as f:
        for line in f:
            words = line.split()
            if len(words) == 3:
                samples.append((int(words[0]) / 1e9, int(words[1]) / 1e9, int(words[2])))
    return samples


def count_at(samples, t, clock):
    """The count at time t of the clock (0: monotonic, 1: wall), interpolated."""
    before = None
    for s in samples:
        if s[clock] >= t:
            if before is None:
                return s[2]
            span = s[clock] - before[clock]
            part = (t - before[clock]) / span if span > 0 else 1.0
            return before[2] + part * (s[2] - before[2])
        before = s
    raise RuntimeError("no sample at or after the moment asked for (%.3f)" % t)


def wait_samples_past(path, t, clock=0, timeout=30):
    def past():
        samples = read_samples(path)
        return samples if samples and samples[-1][clock] > t else None
    return wait_until(past, timeout=timeout, interval=0.01,
                      what="the counter's samples past %.3f (is the plugin loaded?)" % t)


class Bench:
    def __init__(self, args):
        self.args = args
        self.found = build_artifacts(args.build, "device_budget")
        self.found["bare_view"] = os.path.join(args.build, "bench", "bare_view")
        if not os.path.exists(self.found["bare_view"]):
            raise SystemExit("device_budget: no bench/bare_view in %s (a build with "
                             "-DDORIX_BUILD_BENCHMARKS=ON, as scripts/cross-build.sh makes)"
                             % args.build)
        sysroot = os.path.join(args.build, "sysroot")
        if not os.path.isdir(sysroot):
            raise SystemExit("device_budget: no armel sysroot in %s "
                             "(scripts/cross-build.sh armel --no-test %s)" % (args.build,
                                                                            args.build))
        self.qemu_dir, self.runner = runner(args.build, sysroot)
        self.sysroot = sysroot
        self._font_cache = None
        self.env = {k: v for k, v in unit_environment().items() if k not in SANDBOX_OWNED}
        # The sandbox's own stand-in settings that the unit does not make: without them the
        # process sees the environment a device gives it.
        for key in ("QT_QPA_FB_DISABLE_INPUT", "QT_QPA_GENERIC_PLUGINS"):
            self.env.setdefault(key, None)
        # A folder's own ui.conf and user.conf as the demo has them; else its main.qml is home.
        self.ui_conf, self.user_conf = "ui.page.home = main\n", None
        for name in ("ui.conf", "user.conf"):
            path = os.path.join(args.pages, name)
            if os.path.exists(path):
                with open(path) as f:
                    setattr(self, name.replace(".", "_"), f.read())

    def font_cache(self, tmp):
        """fontconfig's cache of the target's fonts, {device path: bytes}, as an image has it:
        Debian's fontconfig runs fc-cache whenever fonts are installed. Built once, by the
        target's own fc-cache in a device of its own, with the unit's font configuration;
        without it every start would scan the font files."""
        if self._font_cache is None:
            self._font_cache = {}
            fc_cache = os.path.join(self.sysroot, "usr", "bin", "fc-cache")
            with self.device(tmp, binary=fc_cache, font_cache=False,
                             args=["--system-only"]) as dev:
                dev.start(wait_ready=False)
                status = dev.wait_exit(timeout=600)
                if status != 0:
                    raise RuntimeError("fc-cache failed (%s):\n%s" % (status, dev.stderr()[-3000:]))
                folder = dev.sandbox.host_path(FONT_CACHE)
                for name in os.listdir(folder):
                    with open(os.path.join(folder, name), "rb") as f:
                        self._font_cache[FONT_CACHE + "/" + name] = f.read()
                dev.stop()
            if not any(name.endswith(".cache-8") for name in self._font_cache):
                raise RuntimeError("fc-cache wrote no cache into %s" % FONT_CACHE)
        return self._font_cache

    def device(self, tmp, extra_env=None, binary=None, font_cache=True, **kw):
        files = {v: None for k, v in self.env.items()
                 if k.startswith("XDG_") and v and v.startswith("/")}
        if font_cache:
            files.update(self.font_cache(tmp))
        else:
            files[FONT_CACHE] = None
        env = dict(self.env, **(extra_env or {}))
        for key, value in env.items():
            if value in INSTALLED:
                env[key], source = INSTALLED[value]
                with open(source, "rb") as f:
                    files[env[key]] = f.read()
        dev = Device(tmp, env=env, display="fb",
                     fb={"screen": SCREEN}, files=files, binary=binary or self.found["bin"],
                     wexo=self.found["wexo"], fbstub=self.found["fbstub"], **kw)
        # The runtime directory as the service manager makes it (Qt checks its mode).
        if self.env.get("XDG_RUNTIME_DIR"):
            os.chmod(dev.sandbox.host_path(self.env["XDG_RUNTIME_DIR"]), 0o700)
        dev.sandbox.runner = list(self.runner)
        dev.sandbox.bind_ro.append(self.qemu_dir)
        return dev

    def samples_path(self, dev):
        return os.path.join(dev.workdir, "ctl", os.path.basename(SAMPLES))

    def start(self, dev):
        """Starts the product; returns the instructions from exec to "ok"."""
        path = self.samples_path(dev)
        if os.path.exists(path):
            os.unlink(path)
        dev.start(timeout=600)
        ok = [t for t, s in dev.status_changes() if s == b"ok"]
        if not ok:
            raise RuntimeError("no \"ok\" in the status history")
        samples = wait_samples_past(path, ok[-1], clock=1)
        return count_at(samples, ok[-1], 1)

    def idle(self, dev, settle, seconds):
        path = self.samples_path(dev)
        time.sleep(settle)
        t0 = time.monotonic()
        time.sleep(seconds)
        t1 = time.monotonic()
        samples = wait_samples_past(path, t1)
        return (count_at(samples, t1, 0) - count_at(samples, t0, 0)) / (t1 - t0)

    def demo(self, tmp, workdir, **kw):
        """A device with the demo pages in `workdir` (see same_root)."""
        return self.same_root(tmp, workdir, page_dir=self.args.pages, ui_conf=self.ui_conf,
                              user_conf=self.user_conf, **kw)

    def same_root(self, tmp, workdir, **kw):
        """A device in `workdir`. A second one in the same directory keeps what the first left
        in its root (the QML disk cache, the fontconfig cache) and the pages' modification
        times, by which the cache knows them."""
        pages = os.path.join(workdir, "root", "apps", "uiapp")
        times = {}
        for dirpath, _, filenames in os.walk(pages):
            for name in filenames:
                p = os.path.join(dirpath, name)
                times[p] = os.stat(p).st_mtime_ns
        status = os.path.join(workdir, "root", "run", "dorix.status")
        if os.path.exists(status):
            os.unlink(status)  # as the unit's ExecStopPost does
        dev = self.device(tmp, workdir=workdir, **kw)
        for p, ns in times.items():
            if os.path.exists(p):
                os.utime(p, ns=(ns, ns))
        return dev

    def startups(self, tmp, run):
        """One cold and one warm start of the demo pages in the same device root; returns the
        two counts and the idle rate after the warm start."""
        workdir = os.path.join(tmp, "demo-%d" % run)
        with self.demo(tmp, workdir) as dev:
            cold = self.start(dev)
            dev.stop()
        with self.demo(tmp, workdir) as dev:
            warm = self.start(dev)
            idle = self.idle(dev, *((1, 1) if self.args.short else (3, 10)))
            if self.args.screenshot_dir:
                os.makedirs(self.args.screenshot_dir, exist_ok=True)
                dev.screenshot(os.path.join(self.args.screenshot_dir, "screen-%d.png" % run))
            dev.stop()
        return cold, warm, idle

    def floor(self, tmp, run, bare):
        """The list page on the interface or on the bare QQuickView: first and warm start, and
        instructions per frame of the list flicking itself. Idle is left in: next to a frame's
        cost it is nothing (see the idle figure)."""
        workdir = os.path.join(tmp, "%s-%d" % ("bare" if bare else "list", run))
        kw = dict(pages={"main.qml": SELF_FLICK_PAGE}, ui_conf="ui.page.home = main\n",
                  extra_env=FRAME_LOG)
        if bare:
            kw.update(binary=self.found["bare_view"], args=["/apps/uiapp/main.qml"])
        with self.same_root(tmp, workdir, **kw) as dev:
            cold = self.start(dev)
            dev.stop()
        with self.same_root(tmp, workdir, **kw) as dev:
            warm = self.start(dev)
            path = self.samples_path(dev)
            dev.wait_page_log(lambda l: l.startswith("flick ended"), timeout=300)
            log = dev.stderr()
            started = re.search(r"^qml: flick started (\d+)$", log, re.M)
            ended = re.search(r"^qml: flick ended at (\S+) (\d+)$", log, re.M)
            if not started or not ended or started.end() > ended.start():
                raise RuntimeError("the list page logged no flick from start to end\n%s"
                                   % log[-3000:])
            t0, t1 = int(started.group(1)) / 1e3, int(ended.group(2)) / 1e3
            samples = wait_samples_past(path, t1, clock=1)
            spent = count_at(samples, t1, 1) - count_at(samples, t0, 1)
            frames = len(FRAME_LINE.findall(log[started.end():ended.start()]))
            if frames <= 0 or float(ended.group(1)) <= 0:
                raise RuntimeError("the list did not move (%s, %d frames)\n%s"
                                   % (ended.group(0), frames, log[-3000:]))
            dev.stop()
        return cold, warm, spent / frames

    def warmed_by_check(self, tmp, run):
        """The first start after `dorix --check-page` of the home page (as an image would run it
        when it installs the pages) has filled the QML disk cache."""
        workdir = os.path.join(tmp, "checked-%d" % run)
        with self.demo(tmp, workdir, args=["--check-page", "/apps/uiapp/main.qml"]) as dev:
            dev.start(wait_ready=False)
            status = dev.wait_exit(timeout=600)
            if status != 0:
                raise RuntimeError("dorix --check-page failed (%s):\n%s"
                                   % (status, dev.stderr()[-3000:]))
        with self.demo(tmp, workdir) as dev:
            first = self.start(dev)
            dev.stop()
        return first

    def reader_start(self, tmp):
        """Instructions from exec until the touch reader's own code runs, for the reader program
        and for the interface's binary in its reader mode: what the device spends each time it
        starts a reader (at start-up, and after each reader that noise ended). Under emulation
        the reader is the interface's forked copy, which the start-up figures leave out. Each is
        run alone, refused at once for its missing socket: the count is the loader's and the
        libraries' start."""
        return [self.exec_count(tmp, [os.path.join(os.path.dirname(self.found["bin"]),
                                                   "dorix-touch")]),
                self.exec_count(tmp, [self.found["bin"], "--touch-reader"])]

    def exec_count(self, tmp, argv, guest_env=()):
        """Instructions of one run of `argv` on the emulated ARM926 outside the sandbox, from
        exec to its exit; `guest_env` adds NAME=value settings for the guest."""
        _, qemu, libs, plugin = ensure_qemu(self.args.build)
        samples = os.path.join(tmp, "exec-icount")
        options = ["-E", "LD_LIBRARY_PATH=" + os.path.dirname(self.found["wexo"])]
        for setting in guest_env:
            options += ["-E", setting]
        subprocess.run([qemu, "-cpu", "arm926", "-plugin",
                        "%s,out=%s,period_us=1000" % (plugin, samples), "-L", self.sysroot]
                       + options + argv,
                       env=dict(os.environ, LD_LIBRARY_PATH=libs), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        with open(samples) as f:
            ends = [int(line.split()[3]) for line in f if line.startswith("end ")]
        if not ends:
            raise RuntimeError("no count for %s" % argv)
        return ends[-1]

    def preload_cost(self, tmp):
        """What the sandbox's framebuffer stand-in, preloaded into the process, adds to a start:
        the dynamic linker looks every symbol up in it first. `dorix --version` loads every
        library and leaves; counted with and without the preload. A device has no preload."""
        argv = [self.found["bin"], "--version"]
        return (self.exec_count(tmp, argv, ["LD_PRELOAD=" + self.found["fbstub"]])
                - self.exec_count(tmp, argv))

    def flick(self, tmp):
        """Instructions per frame of the list flicked by touch, and the frames drawn."""
        dev = self.device(tmp, pages={"main.qml": FLICK_PAGE}, ui_conf="ui.page.home = main\n",
                          extra_env=FRAME_LOG)
        path = self.samples_path(dev)
        with dev:
            self.start(dev)
            dev.wait_page_log("flick page loaded", timeout=60)
            idle = self.idle(dev, 1, 1)
            before = len(FRAME_LINE.findall(dev.stderr()))
            t0 = time.monotonic()
            dev.swipe(320, 440, 320, 60, ms=300, steps=10)
            line = dev.wait_page_log(lambda l: l.startswith("flick ended"), timeout=120)
            t1 = time.monotonic()
            samples = wait_samples_past(path, t1)
            spent = count_at(samples, t1, 0) - count_at(samples, t0, 0) - idle * (t1 - t0)
            frames = len(FRAME_LINE.findall(dev.stderr())) - before
            moved = float(line.split()[-1])
            if frames <= 0 or moved <= 0:
                raise RuntimeError("the list did not move (%s, %d frames)\n%s"
                                   % (line, frames, dev.stderr()[-3000:]))
            dev.stop()
        return spent / frames, frames, moved


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(TOP, "build", "armel"),
                        help="armel build directory of scripts/cross-build.sh")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--short", action="store_true",
                        help="one run of each with short waits (CI)")
    parser.add_argument("--screenshot-dir", help="save the demo page after each warm start")
    parser.add_argument("--pages", default=DEMO_PAGES,
                        help="folder of pages instead of the demo's (a QtQuick 1 page, say); "
                             "its main.qml is the home page unless it has a ui.conf")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.pages = os.path.abspath(args.pages)
    if args.short:
        args.runs = 1
    bench = Bench(args)
    started = time.monotonic()
    colds, warms, idles, frames, checked = [], [], [], [], []
    floors = {False: [], True: []}
    with tempfile.TemporaryDirectory(prefix="budget-") as tmp:
        for run in range(args.runs):
            cold, warm, idle = bench.startups(tmp, run)
            colds.append(cold)
            warms.append(warm)
            idles.append(idle)
            frames.append(bench.flick(tmp))
            line = ("run %d: first start %s, warm start %s, idle %s/s, flick %s per frame "
                    "(%d frames, %.0f px)" % (run + 1, mega(cold), mega(warm), mega(idle, 3),
                                              mega(frames[-1][0]), frames[-1][1], frames[-1][2]))
            if not args.short:
                checked.append(bench.warmed_by_check(tmp, run))
                line += ", first start after --check-page %s" % mega(checked[-1])
            print(line, flush=True)
            for bare in (False, True):
                floors[bare].append(bench.floor(tmp, run, bare))
                print("run %d, the list page on %s: first start %s, warm start %s, "
                      "flicking itself %s per frame"
                      % ((run + 1, "Qt's bare QQuickView" if bare else "the interface")
                         + tuple(mega(n) for n in floors[bare][-1])), flush=True)
        reader = bench.reader_start(tmp)
        preload = bench.preload_cost(tmp)
    print("ARM926 (qemu-arm -cpu arm926), %s, %s, medians of %d run(s):"
          % (SCREEN, "demo pages" if args.pages == DEMO_PAGES else args.pages, args.runs))
    print("  start-up, first (exec -> \"ok\")  %s instructions" % mega(statistics.median(colds)))
    print("  start-up, warm QML cache         %s instructions" % mega(statistics.median(warms)))
    if checked:
        print("  start-up, first after the cache was warmed by dorix --check-page  %s "
              "instructions" % mega(statistics.median(checked)))
    print("  idle                             %s instructions per second"
          % mega(statistics.median(idles), 3))
    print("  300-row list flicked by touch    %s instructions per frame"
          % mega(statistics.median(f[0] for f in frames)))
    print("  touch reader started (exec)      %s instructions (the interface's binary as the "
          "reader: %s)" % (mega(reader[0]), mega(reader[1])))
    print("  (each start-up figure holds %s for the sandbox's preloaded framebuffer stand-in, "
          "which a device does not have)" % mega(preload))
    print("The list page alone, on the interface and on Qt's bare QQuickView (bench/bare_view.cpp,"
          " the floor under the interface's figures):")
    for bare in (False, True):
        print("  %-22s first %s, warm %s, flicking itself %s per frame"
              % ("bare QQuickView" if bare else "interface",
                 *(mega(statistics.median(f[i] for f in floors[bare])) for i in range(3))))
    print("(benchmark took %.0f s)" % (time.monotonic() - started))


if __name__ == "__main__":
    main()
