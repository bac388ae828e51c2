# SPDX-License-Identifier: MIT
"""Host side of the device sandbox: assembles the device root in a directory and starts
bubblewrap with the supervisor (agent.py) inside it.

Host layout of one sandbox (`workdir`):

    root/      the device's own files, as the process sees them from "/" (apps, opt, run, var,
               tmp, root, sys, dev); every top-level entry is bound read-write at its place
    ctl/       /.sim/ctl inside: agent configuration, fbstub.conf and fbstub.log, the product's
               stdout and stderr, syslog.log, amixer.log, pcm.raw
    bin/       /.sim/bin inside, first in PATH: the amixer stand-in
    sock       /.sim/sock inside: the control socket (a short path, see `sockdir`)
"""

import json
import os
import shlex
import shutil
import stat
import subprocess
import tempfile
import time
import tty

from . import images
from . import touch as touchkit

SIM_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PKG_DIR = os.path.join(SIM_DIR, "dorixsim")
DEMO_PAGES = os.path.join(SIM_DIR, "pages", "demo")

INSIDE = "/.sim"
PRODUCT_PATH = "/opt/vond/bin/dorix"
# The touch reader program, installed beside the product and found there by it.
READER_NAME = "dorix-touch"
WEXO_PATH = "/opt/vond/lib/libwexo.so"
STATUS_PATH = "/var/run/dorix.status"
ATTR_WINDOW_SIZE = 1024 * 960   # maps line_length x 960 for any line length up to 1024
ATTR_FILL = 0xEE                # never written by the display code: shows what it left alone

RESERVED_TOP = {"usr", "bin", "sbin", "lib", "lib32", "lib64", "libx32", "etc", "proc", ".sim"}
RESERVED_DEV = {"mqueue", "log", "null", "zero", "full", "random", "urandom", "tty", "pts",
                "ptmx", "shm", "fd", "stdin", "stdout", "stderr", "core", "console"}
ETC_PIECES = ["ld.so.cache", "ld.so.conf", "ld.so.conf.d", "fonts", "passwd", "group",
              "nsswitch.conf", "localtime", "timezone", "hosts", "host.conf", "gai.conf",
              "alternatives", "mime.types", "xdg", "machine-id"]

# Device files under /etc that the sandbox provides (everything else there is the host's).
DEVICE_ETC = {"ts.conf", "pointercal"}
# Screen of Qt's offscreen platform as the sandbox starts it: Qt 6's default. Qt 5's is
# 800 x 600, the upper part of it, so a calibration spread over this one reaches all of both.
OFFSCREEN_SCREEN = (800, 800)

FB_DEFAULTS = dict(line_length=320, refuse=None, grant=None, var=None, virtual=None,
                   offset=None, fb3_size=None, splash_size=None, screen=(640, 480))

AMIXER_STUB = """#!/bin/sh
# Stand-in for the ALSA mixer tool: records its argument vector, one line per call,
# arguments separated by the unit separator (0x1f).
{ for a in "$@"; do printf '%s\\037' "$a"; done; printf '\\n'; } >> /.sim/ctl/amixer.log
# A mixer that takes its time: the file holds the seconds.
if [ -e /.sim/ctl/amixer.delay ]; then
    sleep "$(cat /.sim/ctl/amixer.delay)"
fi
if [ -e /.sim/ctl/amixer.fail ]; then
    echo "amixer: Unable to find simple control 'uivol',0" >&2
    exit 1
fi
exit 0
"""

ASOUNDRC = """# The device's sound configuration as the sandbox plays it: PCM "ui" writes the raw
# samples to a capture file (they reach it when the stream is drained or closed).
pcm.ui {
    type file
    slave.pcm "null"
    file "/.sim/ctl/pcm.raw"
    format "raw"
}
"""


class SandboxError(RuntimeError):
    pass


def default_splash():
    """Three distinct small UYVY frames (4 KiB each)."""
    return {n: bytes([0x80, 0x10 + 0x30 * n, 0x80, 0x10 + 0x30 * n]) * 1024 for n in (1, 2, 3)}


def find_artifacts(build_dir):
    """Paths of the product, libwexo and fbstub in a CMake build directory."""
    found = {}
    wanted = {"dorix": "bin", "libwexo.so": "wexo", "libfbstub.so": "fbstub"}
    for dirpath, dirnames, filenames in os.walk(build_dir):
        dirnames[:] = [d for d in dirnames if not d.startswith(".") and d != "CMakeFiles"]
        for name in filenames:
            key = wanted.get(name)
            if key and key not in found:
                path = os.path.join(dirpath, name)
                if key != "bin" or os.access(path, os.X_OK):
                    found[key] = path
    return found


def artifacts_from_env():
    found = {}
    for key, var in (("bin", "DORIX_BIN"), ("wexo", "DORIX_WEXO"), ("fbstub", "DORIX_FBSTUB")):
        if os.environ.get(var):
            found[key] = os.environ[var]
    build = os.environ.get("DORIX_BUILD")
    if build and len(found) < 3:
        for key, value in find_artifacts(build).items():
            found.setdefault(key, value)
    return found


def elf_machine(path):
    """(class, data encoding, machine) of an ELF file's header; None for anything else."""
    try:
        with open(path, "rb") as f:
            head = f.read(20)
    except OSError:
        return None
    if len(head) < 20 or head[:4] != b"\x7fELF":
        return None
    order = "little" if head[5] == 1 else "big"
    return head[4], head[5], int.from_bytes(head[18:20], order)


def runs_natively(binary):
    """True when `binary` is of the build machine's own architecture (that of this Python)."""
    machine = elf_machine(binary) if binary else None
    return machine is not None and machine == elf_machine(os.path.realpath("/proc/self/exe"))


def runner_from_env():
    """The program put in front of the product, from DORIX_RUNNER (a command line, such as
    "qemu-arm-static" for an ARM build on an x86 machine); [] when unset. Without binfmt_misc the
    kernel cannot start a foreign binary by itself, so the emulator has to be named."""
    words = shlex.split(os.environ.get("DORIX_RUNNER", ""))
    if not words:
        return []
    found = shutil.which(words[0])
    if not found:
        raise SandboxError("DORIX_RUNNER: %s not found" % words[0])
    return [os.path.abspath(found)] + words[1:]


def screen_geometry(screen):
    """(width, height, bits per pixel) of the fb "screen" setting: "WxH", "WxHxBPP" or a
    tuple of two or three numbers; 32 bits per pixel unless 16 is given."""
    parts = [int(v) for v in (screen.split("x") if isinstance(screen, str) else screen)]
    bpp = parts[2] if len(parts) > 2 and parts[2] == 16 else 32
    return parts[0], parts[1], bpp


def fb_config_text(settings):
    lines = ["# written by the device sandbox; format in sim/fbstub/fbstub.c"]

    def dims(value):
        return value if isinstance(value, str) else "x".join(str(int(v)) for v in value)

    for key, value in settings.items():
        if value is None or key == "fill":
            continue
        if key == "refuse":
            if isinstance(value, str):
                value = [value]
            value = ", ".join(value)
        elif key in ("grant", "var", "virtual", "offset", "screen"):
            value = dims(value)
        lines.append("%s = %s" % (key, value))
    return "\n".join(lines) + "\n"


def atomic_write(path, data):
    tmp = "%s.tmp%d" % (path, os.getpid())
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


class Sandbox:
    """One device root and the bubblewrap command that runs something in it."""

    def __init__(self, workdir, *, mode="product", binary=None, wexo=None, fbstub=None,
                 argv=None, pages=None, page_dir=None, ui_conf=None, user_conf=None,
                 files=None, absent=(), splash="default", fb=None, sensor=True,
                 vond_main=True, amixer_fails=False, network="loopback", env=None, pcm=True,
                 display="offscreen", vnc_port=5900, peers=(0, 5), demo_assets=None,
                 bind_ro=(), chdir=None, host_env=False, sockdir=None, runner=None,
                 touch=True, touch_mode=None, ts_conf="default", pointercal="default"):
        self.workdir = os.path.abspath(workdir)
        self.root = os.path.join(self.workdir, "root")
        self.ctl = os.path.join(self.workdir, "ctl")
        self.bindir = os.path.join(self.workdir, "bin")
        self.sockdir = sockdir or os.path.join(self.workdir, "sock")
        self.mode = mode
        self.binary, self.wexo, self.fbstub = binary, wexo, fbstub
        self.argv = list(argv or [])
        self.pages, self.page_dir = pages, page_dir
        if pages is None and page_dir is None and mode == "product":
            self.page_dir = DEMO_PAGES
        if demo_assets is None:
            demo_assets = (self.page_dir is not None
                           and os.path.realpath(self.page_dir) == os.path.realpath(DEMO_PAGES))
        self.demo_assets = demo_assets
        self.ui_conf, self.user_conf = ui_conf, user_conf
        self.files = dict(files or {})
        self.absent = list(absent)
        self.splash = default_splash() if splash == "default" else (splash or {})
        self.fb = dict(FB_DEFAULTS)
        self.fb.update(fb or {})
        self.sensor, self.vond_main = sensor, vond_main
        self.amixer_fails = amixer_fails
        if network not in ("loopback", "host"):
            raise ValueError("network is 'loopback' or 'host'")
        self.network = network
        self.env = dict(env or {})
        self.pcm = pcm
        if display not in ("offscreen", "fb", "vnc", "xcb"):
            raise ValueError("display is one of offscreen, fb, vnc, xcb")
        self.display, self.vnc_port = display, vnc_port
        self.peers = list(peers)
        self.bind_ro = [os.path.abspath(p) for p in bind_ro]
        # A sanitizer reads its suppressions file by the host path given in its options.
        for var in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"):
            for option in os.environ.get(var, "").split(":"):
                key, _, value = option.partition("=")
                if key == "suppressions" and os.path.isfile(value):
                    self.bind_ro.append(os.path.abspath(value))
        self.chdir = chdir
        self.host_env = host_env
        # Only the product is started through the runner: the programs of exec mode are the
        # caller's own choice.
        if runner is None:
            runner = runner_from_env() if mode == "product" else []
        self.runner = list(runner)
        # The touch controller: a pseudo-terminal made at spawn time, its slave at /dev/ttyS1.
        self.touch, self.touch_mode = touch, touch_mode
        self.ts_conf = touchkit.DEFAULT_TS_CONF if ts_conf == "default" else ts_conf
        self.pointercal = (touchkit.pointercal_for(*self.screen_size())
                           if pointercal == "default" else pointercal)
        self.touch_fds = None       # (master, slave) between spawn and the hand-over
        self.touch_slave = None     # host path of the slave
        self.proc = None

    # ---- paths ------------------------------------------------------------------------------

    def reader_program(self):
        """The build's touch reader program, beside the product's binary as installed; None where
        the build has none (the product then reads in a copy of itself)."""
        if not self.binary:
            return None
        path = os.path.join(os.path.dirname(os.path.abspath(self.binary)), READER_NAME)
        return path if os.access(path, os.X_OK) else None

    def host_path(self, device_path):
        """Where a device path lives on the host side."""
        if not device_path.startswith("/"):
            raise ValueError("device paths are absolute: %r" % device_path)
        parts = [p for p in device_path.split("/") if p]
        if not parts:
            raise ValueError("the device root itself is not a file")
        if parts[0] == "etc" and len(parts) == 2 and parts[1] in DEVICE_ETC:
            return os.path.join(self.workdir, "etc", parts[1])
        if parts[0] in RESERVED_TOP:
            raise ValueError("%s belongs to the host system, not to the device" % device_path)
        if parts[:2] == ["var", "run"]:
            parts = ["run"] + parts[2:]
        if parts[0] == "dev" and (len(parts) < 2 or parts[1] in RESERVED_DEV):
            raise ValueError("%s is provided by the sandbox itself" % device_path)
        if ".." in parts:
            raise ValueError("no '..' in device paths")
        return os.path.join(self.root, *parts)

    @property
    def control_socket(self):
        return os.path.join(self.sockdir, "control")

    @property
    def vnc_socket(self):
        return os.path.join(self.sockdir, "vnc")

    def screen_size(self):
        """The screen Qt's platform shows the window on: (width, height)."""
        if self.display in ("fb", "vnc"):
            w, h, _ = screen_geometry(self.fb["screen"])
            return w, h
        if self.display == "offscreen":
            return OFFSCREEN_SCREEN
        return 640, 480

    def ctl_path(self, name):
        return os.path.join(self.ctl, name)

    # ---- building the root -----------------------------------------------------------------

    def _put(self, device_path, data, mode=0o644):
        path = self.host_path(device_path)
        if data is None:
            os.makedirs(path, exist_ok=True)
            return
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(data, str):
            data = data.encode()
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)

    def build(self):
        for d in (self.root, self.ctl, self.bindir, self.sockdir):
            os.makedirs(d, exist_ok=True)
        put = self._put
        for d in ("/apps/uiapp/user/slides", "/apps/curapp/user", "/opt/vond/config",
                  "/opt/vond/lib", "/opt/vond/bin", "/opt/zabu/data", "/run", "/tmp", "/root",
                  "/sys/devices/platform/davinci_pwm0.0", "/dev/fb"):
            put(d, None)
        os.chmod(self.host_path("/tmp"), 0o1777)
        var = os.path.join(self.root, "var")
        os.makedirs(var, exist_ok=True)
        if not os.path.lexists(os.path.join(var, "run")):
            os.symlink("../run", os.path.join(var, "run"))

        # Pages: a folder of pages (copied whole; a "slides" folder goes to the slide show),
        # then the given texts.
        if self.page_dir:
            for entry in sorted(os.listdir(self.page_dir)):
                src = os.path.join(self.page_dir, entry)
                if entry == "slides" and os.path.isdir(src):
                    shutil.copytree(src, self.host_path("/apps/uiapp/user/slides"),
                                    dirs_exist_ok=True)
                elif os.path.isdir(src):
                    shutil.copytree(src, self.host_path("/apps/uiapp/" + entry),
                                    dirs_exist_ok=True)
                elif not entry.startswith("."):
                    shutil.copy(src, self.host_path("/apps/uiapp/" + entry))
        for name, text in (self.pages or {}).items():
            put("/apps/uiapp/" + name, text)
        if self.demo_assets:
            put("/apps/uiapp/sounds/click.wav", images.click_wav())
            for i, name in enumerate(("beach.png", "city.png", "forest.png", "garden.png")):
                put("/apps/uiapp/user/slides/" + name, images.slide_png(i))

        if self.ui_conf is not None:
            put("/apps/curapp/user/ui.conf", self.ui_conf)
        if self.user_conf is not None:
            put("/opt/vond/config/user.conf", self.user_conf)
        for n, frame in self.splash.items():
            put("/opt/zabu/data/splash%d.yuv" % int(n), frame)
        if self.vond_main:
            put("/run/vond-main.pid", "100\n")
        put("/sys/devices/platform/davinci_pwm0.0/backlight_duty", b"")

        fill = self.fb.get("fill", ATTR_FILL)
        put("/dev/fb/2", bytes([fill]) * ATTR_WINDOW_SIZE, 0o660)
        put("/dev/fb/3", bytes(self.fb["fb3_size"] or 0), 0o660)
        put("/dev/fb3", bytes(self.fb["splash_size"] or 0), 0o660)
        sw, sh, sbpp = screen_geometry(self.fb["screen"])
        put("/dev/fb0", bytes(sw * sh * sbpp // 8), 0o660)
        if self.sensor:
            fifo = self.host_path("/dev/flexio/input")
            os.makedirs(os.path.dirname(fifo), exist_ok=True)
            if not os.path.exists(fifo):
                os.mkfifo(fifo, 0o660)

        if self.ts_conf is not None:
            put(touchkit.TS_CONF, self.ts_conf)
        if self.pointercal is not None:
            put(touchkit.POINTERCAL, self.pointercal)

        if self.pcm:
            put("/root/.asoundrc", ASOUNDRC)
        if self.wexo:
            shutil.copy(self.wexo, self.host_path(WEXO_PATH))
        if self.binary:
            put(PRODUCT_PATH, b"", 0o755)  # mount point of the read-only binding
            if self.reader_program():
                put(os.path.join(os.path.dirname(PRODUCT_PATH), READER_NAME), b"", 0o755)

        for path, data in self.files.items():
            put(path, data)
        for path in self.absent:
            host = self.host_path(path)
            if os.path.isdir(host) and not os.path.islink(host):
                shutil.rmtree(host)
            elif os.path.lexists(host):
                os.unlink(host)

        with open(os.path.join(self.bindir, "amixer"), "w") as f:
            f.write(AMIXER_STUB)
        os.chmod(os.path.join(self.bindir, "amixer"), 0o755)
        self.set_amixer_fails(self.amixer_fails)
        self.write_fb_config()
        for name in ("stdout", "stderr", "syslog.log", "amixer.log", "fbstub.log"):
            open(self.ctl_path(name), "ab").close()
        with open(self.ctl_path("sockdir"), "w") as f:
            f.write(self.sockdir)

    def write_fb_config(self):
        atomic_write(self.ctl_path("fbstub.conf"), fb_config_text(self.fb).encode())

    def set_amixer_fails(self, fails):
        flag = self.ctl_path("amixer.fail")
        if fails:
            open(flag, "w").close()
        elif os.path.exists(flag):
            os.unlink(flag)

    def set_amixer_delay(self, seconds):
        delay = self.ctl_path("amixer.delay")
        if seconds:
            atomic_write(delay, ("%g\n" % seconds).encode())
        elif os.path.exists(delay):
            os.unlink(delay)

    # ---- running ------------------------------------------------------------------------------

    def qt_platform(self):
        if self.display == "fb":
            return "linuxfb:fb=/dev/fb0:nographicsmodeswitch"
        if self.display == "vnc":
            w, h, _ = screen_geometry(self.fb["screen"])
            return "vnc:size=%sx%s:port=%d" % (w, h, self.vnc_port)
        return self.display

    def process_env(self):
        env = {}
        if self.host_env:
            skip = {"HOME", "PATH", "XDG_RUNTIME_DIR", "TMPDIR", "PWD", "OLDPWD", "DISPLAY",
                    "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY", "LD_PRELOAD",
                    "SHLVL", "_"}
            env.update({k: v for k, v in os.environ.items() if k not in skip})
        for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"):
            if os.environ.get(k):
                env[k] = os.environ[k]
        asan = env.get("ASAN_OPTIONS", "")
        if "verify_asan_link_order" not in asan:
            # The preload library comes before the sanitizer runtime; that is intended.
            env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "verify_asan_link_order=0"
        env.update({
            "PATH": INSIDE + "/bin:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
            "HOME": "/root",
            "USER": "root",
            "LANG": "C.UTF-8",
            "XDG_RUNTIME_DIR": "/tmp/runtime-root",
            "QT_QPA_PLATFORM": self.qt_platform(),
            "QT_QUICK_BACKEND": "software",
            "QT_QPA_GENERIC_PLUGINS": "",
            "QT_FORCE_STDERR_LOGGING": "1",
            "LD_PRELOAD": INSIDE + "/lib/libfbstub.so",
            "FBSTUB_CONFIG": INSIDE + "/ctl/fbstub.conf",
            "FBSTUB_LOG": INSIDE + "/ctl/fbstub.log",
            "SIM_SYSLOG_FILE": INSIDE + "/ctl/syslog.log",
        })
        if self.display == "fb":
            env["QT_QPA_FB_DISABLE_INPUT"] = "1"
        if self.display == "xcb":
            env["DISPLAY"] = os.environ.get("DISPLAY", ":0")
            if os.environ.get("XAUTHORITY"):
                env["XAUTHORITY"] = INSIDE + "/xauthority"
        for k, v in self.env.items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = str(v)
        return env

    def agent_config(self):
        if self.mode == "product":
            argv = self.runner + [PRODUCT_PATH] + self.argv
        else:
            argv = self.argv
        cfg = {
            "mode": self.mode,
            "argv": argv,
            "env": self.process_env(),
            "cwd": self.chdir or "/",
            "ctl": INSIDE + "/ctl",
            "control": INSIDE + "/sock/control",
            "peers": self.peers,
            "sensor": "/dev/flexio/input" if self.sensor else None,
            "touch": list(self.touch_fds) if self.touch_fds else None,
            "autostart": False,
        }
        if self.display == "vnc":
            cfg["vnc_forward"] = INSIDE + "/sock/vnc"
            cfg["vnc_port"] = self.vnc_port
        return cfg

    def bwrap_argv(self):
        a = ["bwrap", "--die-with-parent", "--new-session", "--unshare-ipc", "--unshare-pid",
             "--unshare-uts", "--hostname", "dorix"]
        if self.network == "loopback":
            a.append("--unshare-net")
        a += ["--ro-bind", "/usr", "/usr"]
        for name in ("bin", "sbin", "lib", "lib32", "lib64", "libx32"):
            host = "/" + name
            if os.path.islink(host):
                a += ["--symlink", os.readlink(host), host]
            elif os.path.isdir(host):
                a += ["--ro-bind", host, host]
        for piece in ETC_PIECES:
            if os.path.lexists("/etc/" + piece):
                a += ["--ro-bind-try", "/etc/" + piece, "/etc/" + piece]
        if self.network == "host":
            a += ["--ro-bind-try", "/etc/resolv.conf", "/etc/resolv.conf"]
        a += ["--proc", "/proc", "--dev", "/dev", "--mqueue", "/dev/mqueue"]
        for entry in sorted(os.listdir(self.root)):
            if entry == "dev":
                continue
            a += ["--bind", os.path.join(self.root, entry), "/" + entry]
        devdir = os.path.join(self.root, "dev")
        for entry in sorted(os.listdir(devdir)):
            a += ["--bind", os.path.join(devdir, entry), "/dev/" + entry]
        if self.touch_slave:
            # A device binding: a plain one is mounted nodev and refuses every open.
            a += ["--dev-bind", self.touch_slave, touchkit.DEVICE]
        etc = os.path.join(self.workdir, "etc")
        for name in sorted(DEVICE_ETC):
            if os.path.lexists(os.path.join(etc, name)):
                a += ["--bind", os.path.join(etc, name), "/etc/" + name]
        # The build machine's font caches are of its own architecture: a product of another one
        # (run through an emulator) finds the device root's own directory, which a caller may
        # fill with caches made by the target's fc-cache, as an installed image has them.
        if os.path.isdir("/var/cache/fontconfig") and (not self.binary or
                                                       runs_natively(self.binary)):
            a += ["--ro-bind", "/var/cache/fontconfig", "/var/cache/fontconfig"]
        a += ["--ro-bind", PKG_DIR, INSIDE + "/py",
              "--ro-bind", self.bindir, INSIDE + "/bin",
              "--bind", self.ctl, INSIDE + "/ctl",
              "--bind", self.sockdir, INSIDE + "/sock"]
        if self.fbstub:
            a += ["--ro-bind", self.fbstub, INSIDE + "/lib/libfbstub.so"]
        if self.binary:
            a += ["--ro-bind", self.binary, PRODUCT_PATH]
            if self.reader_program():
                a += ["--ro-bind", self.reader_program(),
                      os.path.join(os.path.dirname(PRODUCT_PATH), READER_NAME)]
        if self.display == "xcb":
            a += ["--ro-bind-try", "/tmp/.X11-unix", "/tmp/.X11-unix"]
            if os.environ.get("XAUTHORITY"):
                a += ["--ro-bind-try", os.environ["XAUTHORITY"], INSIDE + "/xauthority"]
        for path in self.bind_ro:
            a += ["--ro-bind", path, path]
        if self.runner and not os.path.realpath(self.runner[0]).startswith("/usr/"):
            a += ["--ro-bind", self.runner[0], self.runner[0]]  # /usr is there already
        # The runner's own files, such as an emulator's sysroot (qemu -L DIR).
        for arg in self.runner[1:]:
            if os.path.isabs(arg) and os.path.exists(arg) and not arg.startswith("/usr/"):
                a += ["--ro-bind", arg, arg]
        a += ["--clearenv", "--setenv", "PATH", "/usr/bin:/bin", "--setenv", "LANG", "C.UTF-8",
              "--chdir", "/",
              "/usr/bin/python3", INSIDE + "/py/agent.py", INSIDE + "/ctl/agent.json"]
        return a

    def open_touch(self):
        """The controller's line: a raw pseudo-terminal pair. Both ends go to the agent, which
        writes the controller's bytes to the master and holds the slave open, so that writing
        works before and after the process under test has the device open."""
        master, slave = os.openpty()
        tty.setraw(master)  # the pair shares one termios: no echo, no line editing
        os.set_blocking(master, False)
        self.touch_slave = os.ttyname(slave)
        if self.touch_mode is not None:
            os.chmod(self.touch_slave, self.touch_mode)
        self.touch_fds = (master, slave)

    def spawn(self, stdio_inherit=False):
        """Starts bubblewrap with the agent; returns the Popen object."""
        if self.touch and self.touch_fds is None:
            self.open_touch()
        try:
            return self._spawn(stdio_inherit)
        finally:
            # The agent has its own copies now (or nobody needs them).
            for fd in self.touch_fds or ():
                os.close(fd)
            self.touch_fds = None

    def _spawn(self, stdio_inherit):
        with open(self.ctl_path("agent.json"), "w") as f:
            json.dump(self.agent_config(), f, indent=1)
        ready = self.ctl_path("agent.ready")
        if os.path.exists(ready):
            os.unlink(ready)
        # A session of its own: a Ctrl-C at the terminal reaches only the launcher, which
        # then stops the process in an orderly way.
        keep = tuple(self.touch_fds or ())
        if stdio_inherit:
            self.proc = subprocess.Popen(self.bwrap_argv(), stdin=subprocess.DEVNULL,
                                         start_new_session=True, pass_fds=keep)
        else:
            log = open(self.ctl_path("agent.log"), "ab")
            self.proc = subprocess.Popen(self.bwrap_argv(), stdin=subprocess.DEVNULL,
                                         stdout=log, stderr=subprocess.STDOUT,
                                         start_new_session=True, pass_fds=keep)
            log.close()
        return self.proc

    def wait_agent(self, timeout=20):
        ready = self.ctl_path("agent.ready")
        deadline = time.monotonic() + timeout
        while not os.path.exists(ready):
            if self.proc.poll() is not None:
                raise SandboxError("the sandbox ended at once (status %s):\n%s"
                                   % (self.proc.returncode, self.agent_log()))
            if time.monotonic() > deadline:
                raise SandboxError("the sandbox did not come up:\n" + self.agent_log())
            time.sleep(0.01)

    def agent_log(self):
        try:
            with open(self.ctl_path("agent.log"), errors="replace") as f:
                return f.read()[-4000:]
        except OSError:
            return ""


def short_sockdir():
    """A directory for sockets whose path stays well within the 108 bytes of sun_path."""
    return tempfile.mkdtemp(prefix="dxs-", dir="/tmp")


def is_fifo(path):
    try:
        return stat.S_ISFIFO(os.stat(path).st_mode)
    except OSError:
        return False
