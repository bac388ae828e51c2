# SPDX-License-Identifier: MIT
"""Command lines of the sandbox: `dorix-sim` (run the interface, or run any binary inside) and
`dorixctl` (act on a running sandbox)."""

import argparse
import glob
import os
import shutil
import signal
import socket
import sys
import tempfile
import threading
import time

from . import images
from .agent import relay
from .device import Device, DeviceError
from .sandbox import DEMO_PAGES, SIM_DIR, Sandbox, SandboxError, find_artifacts

REPO = os.path.dirname(SIM_DIR)


def _env_pairs(pairs):
    env = {}
    for pair in pairs or []:
        key, sep, value = pair.partition("=")
        if not sep:
            raise SystemExit("--env wants KEY=VALUE, got %r" % pair)
        env[key] = value
    return env


def _artifacts(args):
    build = args.build or os.environ.get("DORIX_BUILD") or os.path.join(REPO, "build")
    found = find_artifacts(build) if os.path.isdir(build) else {}
    for key in ("bin", "wexo", "fbstub"):
        value = getattr(args, key, None)
        if value:
            found[key] = os.path.abspath(value)
    return found, build


def _read_text(path):
    if path is None:
        return None
    with open(path) as f:
        return f.read()


def _touch_args(args):
    """Sandbox arguments of the touch controller's options."""
    def text(given, absent):
        if absent:
            return None
        return _read_text(given) if given else "default"
    return dict(touch=not args.no_touch, ts_conf=text(args.ts_conf, args.no_ts_conf),
                pointercal=text(args.pointercal, args.no_pointercal))


# ---- dorix-sim run --------------------------------------------------------------------------

def _forward_tcp(port, unix_path, stop):
    """Host side of the VNC path: 127.0.0.1:port -> the sandbox's forwarding socket."""
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(4)
    server.settimeout(0.5)

    def loop():
        while not stop.is_set():
            try:
                conn, _ = server.accept()
            except socket.timeout:
                continue
            inner = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                inner.connect(unix_path)
            except OSError:
                conn.close()
                continue
            relay(conn, inner)
        server.close()

    threading.Thread(target=loop, daemon=True).start()


def cmd_run(args):
    found, build = _artifacts(args)
    for key, what in (("bin", "the dorix binary"), ("fbstub", "libfbstub.so"),
                      ("wexo", "libwexo.so")):
        if key not in found:
            raise SystemExit("dorix-sim: %s not found in %s (build first, or give --build)"
                             % (what, build))
    page_dir = os.path.abspath(args.pages) if args.pages else DEMO_PAGES
    ui_conf = _read_text(args.ui_conf or (os.path.join(page_dir, "ui.conf")
                                          if os.path.exists(os.path.join(page_dir, "ui.conf"))
                                          else None))
    user_conf = _read_text(args.user_conf or (os.path.join(page_dir, "user.conf")
                                              if os.path.exists(os.path.join(page_dir,
                                                                             "user.conf"))
                                              else None))
    workdir = os.path.abspath(args.workdir) if args.workdir else \
        tempfile.mkdtemp(prefix="dorix-sim-", dir="/tmp")
    network = args.network
    vnc_port = args.vnc_port
    inner_port = vnc_port if network == "host" else 5900
    dev = Device(None, workdir=workdir, page_dir=page_dir, ui_conf=ui_conf,
                 user_conf=user_conf, sensor=not args.no_sensor,
                 vond_main=not args.no_vond_main, network=network,
                 env=_env_pairs(args.env), display=args.display, vnc_port=inner_port,
                 binary=found["bin"], wexo=found["wexo"], fbstub=found["fbstub"],
                 args=args.dorix_args, **_touch_args(args))
    stop = threading.Event()
    interrupted = []
    signal.signal(signal.SIGINT, lambda s, f: interrupted.append(s))
    signal.signal(signal.SIGTERM, lambda s, f: interrupted.append(s))
    ctl = os.path.join(SIM_DIR, "dorixctl")
    try:
        try:
            dev.start(timeout=args.timeout)
        except DeviceError as e:
            print("dorix-sim: %s" % e, file=sys.stderr)
            return 1
        if args.display == "vnc" and network != "host":
            _forward_tcp(vnc_port, dev.sandbox.vnc_socket, stop)
        view = {
            "vnc": "any VNC viewer on localhost:%d (no password), e.g. vncviewer localhost:%d"
                   % (vnc_port, vnc_port),
            "fb": "%s screenshot shot.png   (the screen is /dev/fb0 of the sandbox)" % ctl,
            "xcb": "the window on DISPLAY %s" % os.environ.get("DISPLAY", ":0"),
            "offscreen": "nothing to see (offscreen); start with --display vnc or fb",
        }[args.display]
        print("dorix is up (status file \"ok\").\n"
              "  sandbox      %s\n"
              "  view         %s\n"
              "  screenshot   %s screenshot shot.png\n"
              "  call start   %s send \"call start\"\n"
              "  video start  %s send \"media video start\"\n"
              "  presence     %s sensor a1      (a0 ends it)\n"
              "  touch        %s tap 320 240    (swipe X1 Y1 X2 Y2 [ms])\n"
              "  phone queue  %s queue 0\n"
              "  syslog       %s syslog\n"
              "  attributes   %s attr attr.png\n"
              "Page output and syslog follow. Ctrl-C stops."
              % (workdir, view, ctl, ctl, ctl, ctl, ctl, ctl, ctl, ctl), flush=True)
        shown_err, shown_log = 0, 0
        while not interrupted:
            err = dev.stderr()
            if len(err) > shown_err:
                sys.stdout.write("".join("  | " + line + "\n"
                                         for line in err[shown_err:].splitlines()))
                shown_err = len(err)
            records = dev.syslog()
            for level, message in records[shown_log:]:
                print("  syslog<%d> %s" % (level, message))
            shown_log = len(records)
            sys.stdout.flush()
            rc = dev.exit_status()
            if rc is not None:
                print("dorix-sim: dorix ended with status %s" % rc)
                break
            time.sleep(0.2)
        if interrupted:
            print("\ndorix-sim: stopping dorix (SIGTERM)")
        rc = dev.stop()
        print("dorix-sim: exit status %s" % rc)
        return 0 if rc == 0 else 1
    finally:
        stop.set()
        try:
            dev.close()
        except (DeviceError, OSError) as e:
            print("dorix-sim: %s" % e, file=sys.stderr)
        if not args.keep and not args.workdir:
            shutil.rmtree(workdir, ignore_errors=True)
        elif args.keep:
            print("dorix-sim: kept %s" % workdir)


# ---- dorix-sim exec -------------------------------------------------------------------------

def cmd_exec(args):
    if not args.command:
        raise SystemExit("dorix-sim exec: give the binary after --")
    found, _ = _artifacts(args)
    if "fbstub" not in found:
        raise SystemExit("dorix-sim exec: libfbstub.so not found (give --fbstub or --build)")
    binary = os.path.abspath(args.command[0]) if os.sep in args.command[0] else \
        shutil.which(args.command[0]) or args.command[0]
    binds = [os.path.realpath(p) for p in args.bind_ro]
    bin_dir = os.path.dirname(os.path.realpath(binary))
    if not bin_dir.startswith("/usr/"):
        binds.append(bin_dir)
    # Keep only the outermost of nested paths.
    binds = sorted(set(binds), key=len)
    kept = []
    for b in binds:
        if not any(b == k or b.startswith(k.rstrip("/") + "/") for k in kept):
            kept.append(b)
    workdir = tempfile.mkdtemp(prefix="dorix-sim-exec-", dir="/tmp")
    chdir = os.path.abspath(args.chdir) if args.chdir else "/"
    sb = Sandbox(workdir, mode="exec", wexo=found.get("wexo"), fbstub=found["fbstub"],
                 argv=[binary] + args.command[1:], ui_conf=_read_text(args.ui_conf),
                 user_conf=_read_text(args.user_conf), sensor=not args.no_sensor,
                 peers=(0, 5) if args.peers else (), network=args.network,
                 env=_env_pairs(args.env), bind_ro=kept, chdir=chdir, host_env=True,
                 display=args.display, **_touch_args(args))
    try:
        sb.build()
        proc = sb.spawn(stdio_inherit=True)
        try:
            rc = proc.wait()
        except KeyboardInterrupt:
            proc.kill()
            rc = proc.wait()
        return rc
    finally:
        if args.keep:
            print("dorix-sim: kept %s" % workdir, file=sys.stderr)
        else:
            shutil.rmtree(workdir, ignore_errors=True)


def sim_parser():
    """The command line of dorix-sim (sim/README.md lists its options from it)."""
    parser = argparse.ArgumentParser(
        prog="dorix-sim",
        description="Run the dorix interface, or any binary, in the device sandbox.")
    sub = parser.add_subparsers(dest="cmd", required=True)

    def common(p):
        p.add_argument("--build", metavar="DIR",
                       help="CMake build directory (default: $DORIX_BUILD or build)")
        p.add_argument("--fbstub", metavar="FILE", help="the framebuffer stand-in library")
        p.add_argument("--wexo", metavar="FILE", help="libwexo.so, placed at /opt/vond/lib")
        p.add_argument("--ui-conf", metavar="FILE",
                       help="file to place at /apps/curapp/user/ui.conf")
        p.add_argument("--user-conf", metavar="FILE",
                       help="file to place at /opt/vond/config/user.conf")
        p.add_argument("--no-sensor", action="store_true", help="no /dev/flexio/input")
        p.add_argument("--network", choices=("loopback", "host"), default="loopback",
                       help="loopback: a network of its own with the loopback only; host: the "
                            "host's network")
        p.add_argument("--env", action="append", metavar="KEY=VALUE",
                       help="environment of the process inside (repeatable)")
        p.add_argument("--keep", action="store_true", help="keep the sandbox directory")
        p.add_argument("--no-touch", action="store_true",
                       help="no touch controller at /dev/ttyS1")
        p.add_argument("--ts-conf", metavar="FILE",
                       help="file to place at /etc/ts.conf (default: touchkit, linear)")
        p.add_argument("--no-ts-conf", action="store_true", help="no /etc/ts.conf")
        p.add_argument("--pointercal", metavar="FILE",
                       help="file to place at /etc/pointercal (default: the raw range spread "
                            "over the screen)")
        p.add_argument("--no-pointercal", action="store_true", help="no /etc/pointercal")

    run = sub.add_parser("run", help="bring the interface up and keep it up until Ctrl-C")
    common(run)
    run.add_argument("--bin", metavar="FILE", help="the dorix binary")
    run.add_argument("--pages", metavar="DIR",
                     help="folder with main.qml and welcome.qml (default: the demo)")
    run.add_argument("--display", choices=("vnc", "fb", "offscreen", "xcb"), default="vnc",
                     help="vnc: watch with a VNC viewer; fb: framebuffer /dev/fb0 "
                          "(screenshots only); xcb: a window on $DISPLAY")
    run.add_argument("--vnc-port", type=int, default=5900, metavar="PORT",
                     help="host port of the VNC display (on the host's loopback)")
    run.add_argument("--no-vond-main", action="store_true",
                     help="no /var/run/vond-main.pid (the phone process is not running)")
    run.add_argument("--workdir", metavar="DIR",
                     help="sandbox directory (default: a new /tmp/dorix-sim-*)")
    run.add_argument("--timeout", type=float, default=30, metavar="SECONDS",
                     help="seconds dorix may take to report \"ok\" before the run gives up")
    run.add_argument("dorix_args", nargs="*", help="arguments for dorix (after --)")
    run.set_defaults(func=cmd_run)

    ex = sub.add_parser("exec", help="run a binary inside the sandbox, return its status")
    common(ex)
    ex.add_argument("--bind-ro", action="append", default=[], metavar="PATH",
                    help="host path made visible read-only at the same place (repeatable)")
    ex.add_argument("--chdir", metavar="DIR", help="working directory inside")
    ex.add_argument("--peers", action="store_true",
                    help="also create and read the peer queues 0 and 5")
    ex.add_argument("--display", choices=("offscreen", "fb"), default="offscreen",
                    help="Qt platform of the program: offscreen, or fb (draws into /dev/fb0)")
    ex.add_argument("command", nargs=argparse.REMAINDER,
                    help="the program and its arguments (after --)")
    ex.set_defaults(func=cmd_exec)
    return parser


def sim_main(argv):
    args = sim_parser().parse_args(argv)
    if getattr(args, "command", None) and args.command[:1] == ["--"]:
        args.command = args.command[1:]
    return args.func(args)


# ---- dorixctl ------------------------------------------------------------------------------

def _live(workdir):
    try:
        with open(os.path.join(workdir, "ctl", "sockdir")) as f:
            sock = os.path.join(f.read().strip(), "control")
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(1)
            s.connect(sock)
        return True
    except OSError:
        return False


def _find_sandbox(explicit):
    if explicit:
        return os.path.abspath(explicit)
    if os.environ.get("DORIX_SIM_DIR"):
        return os.environ["DORIX_SIM_DIR"]
    candidates = sorted(glob.glob("/tmp/dorix-sim-*/ctl/agent.ready"), key=os.path.getmtime,
                        reverse=True)
    for ready in candidates:
        workdir = os.path.dirname(os.path.dirname(ready))
        if _live(workdir):
            return workdir
    raise SystemExit("dorixctl: no running sandbox found (start `dorix-sim run`, or give --sim)")


def ctl_parser():
    """The command line of dorixctl (sim/README.md lists its commands from it)."""
    parser = argparse.ArgumentParser(prog="dorixctl",
                                     description="Act on a running device sandbox.")
    parser.add_argument("--sim", metavar="DIR",
                        help="sandbox directory (default: $DORIX_SIM_DIR or the "
                                      "newest running /tmp/dorix-sim-*)")
    sub = parser.add_subparsers(dest="cmd", required=True)
    p = sub.add_parser("send", help="send a command text on /DorixCmdQ")
    p.add_argument("text")
    p = sub.add_parser("sensor", help="write presence records to /dev/flexio/input, e.g. a1")
    p.add_argument("records")
    p = sub.add_parser("tap", help="touch the screen at a point, e.g. tap 320 240")
    p.add_argument("x", type=int)
    p.add_argument("y", type=int)
    p = sub.add_parser("swipe", help="drag across the screen, e.g. swipe 100 400 100 150 300")
    for name in ("x1", "y1", "x2", "y2"):
        p.add_argument(name, type=int)
    p.add_argument("ms", type=int, nargs="?", default=300, help="duration (default 300)")
    p = sub.add_parser("touch-raw", help="bytes on the touch line as they are, in hex")
    p.add_argument("hex")
    sub.add_parser("hangup", help="hang the touch line up (the controller is unplugged)")
    p = sub.add_parser("queue", help="messages received on queue 0 (phone) or 5 (snapshot)")
    p.add_argument("number", type=int, choices=(0, 5))
    sub.add_parser("syslog", help="captured syslog lines")
    sub.add_parser("log", help="console output of the pages")
    sub.add_parser("stderr", help="standard error of dorix")
    sub.add_parser("stdout", help="standard output of dorix")
    p = sub.add_parser("attr", help="render the attribute window /dev/fb/2 as PNG")
    p.add_argument("png")
    p = sub.add_parser("screenshot", help="the interface as PNG")
    p.add_argument("png")
    sub.add_parser("status", help="state of dorix, status file and queues")
    p = sub.add_parser("signal", help="send a signal to dorix, e.g. TERM")
    p.add_argument("sig")
    p = sub.add_parser("fb", help="change the framebuffer stand-in, e.g. line_length=336")
    p.add_argument("settings", nargs="+", metavar="KEY=VALUE")
    p = sub.add_parser("cat", help="print a device file, e.g. /var/run/call.status")
    p.add_argument("path")
    p = sub.add_parser("put", help="write a device file in place")
    p.add_argument("path")
    p.add_argument("text")
    return parser


def ctl_main(argv):
    args = ctl_parser().parse_args(argv)

    dev = Device.attach(_find_sandbox(args.sim))
    try:
        return _ctl(dev, args)
    except (DeviceError, SandboxError, OSError, ValueError) as e:
        print("dorixctl: %s" % e, file=sys.stderr)
        return 1


def _ctl(dev, args):
    c = args.cmd
    if c == "send":
        dev.send_cmd(args.text.encode("latin-1"), timeout=1)
    elif c == "sensor":
        dev.write_sensor(args.records.encode("latin-1"))
    elif c == "tap":
        dev.tap(args.x, args.y)
    elif c == "swipe":
        dev.swipe(args.x1, args.y1, args.x2, args.y2, ms=args.ms)
    elif c == "touch-raw":
        print("written %d bytes" % dev.touch_raw(bytes.fromhex(args.hex)))
    elif c == "hangup":
        dev.hangup_touch()
    elif c == "queue":
        for m in dev.queue_messages(args.number):
            print(m.decode("latin-1"))
    elif c == "syslog":
        for r in dev.syslog_records():
            print("<%d> %s: %s" % (r["level"], r["ident"], r["message"]))
    elif c == "log":
        print("\n".join(dev.page_log()))
    elif c == "stderr":
        sys.stdout.write(dev.stderr())
    elif c == "stdout":
        sys.stdout.write(dev.stdout())
    elif c == "attr":
        dev.render_attr(args.png)
        print("wrote %s" % args.png)
    elif c == "screenshot":
        dev.screenshot(args.png)
        print("wrote %s" % args.png)
    elif c == "status":
        state = dev._call("state")
        print("dorix:        %s" % ("running, pid %s (in the sandbox)" % state["pid"]
                                    if state.get("returncode") is None and state.get("launched")
                                    else "ended with status %s" % state.get("returncode")))
        print("status file:  %r" % dev.status_file())
        print("queues:       %s" % " ".join(dev.mqueues()))
        print("fbstub:       %s" % " ".join("%s=%s" % kv for kv in dev.sandbox.fb.items()
                                           if kv[1] is not None))
    elif c == "signal":
        name = args.sig.upper()
        sig = int(name) if name.isdigit() else getattr(signal, name if name.startswith("SIG")
                                                        else "SIG" + name)
        dev.signal(sig)
    elif c == "fb":
        settings = {}
        for pair in args.settings:
            key, _, value = pair.partition("=")
            settings[key] = value or None
        dev.set_fb(**settings)
    elif c == "cat":
        sys.stdout.buffer.write(dev.read(args.path))
    elif c == "put":
        dev.write(args.path, args.text.encode())
    return 0


if __name__ == "__main__":
    sys.exit(sim_main(sys.argv[1:]))
