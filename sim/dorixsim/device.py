# SPDX-License-Identifier: MIT
"""The test library's device: one sandbox running the real product, and what a test can do to
it and read from it."""

import base64
import json
import os
import re
import shutil
import signal
import socket
import tempfile
import time

from . import attrwin
from . import images
from . import touch as touchkit
from .waiting import wait_until
from .sandbox import (Sandbox, SandboxError, artifacts_from_env, short_sockdir, STATUS_PATH,
                      ATTR_FILL, screen_geometry)

SYSLOG_RE = re.compile(
    r"^<(\d+)>(?:[A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d )?([^:\[\s]*)(?:\[(\d+)\])?: (.*)$", re.S)


class DeviceError(RuntimeError):
    pass


def parse_syslog(pri, raw):
    """A syslog datagram as a dict: pri, level, facility, ident, pid, message, raw."""
    m = SYSLOG_RE.match(raw)
    if m:
        pri = int(m.group(1))
        ident, pid, message = m.group(2), m.group(3), m.group(4)
    else:
        m2 = re.match(r"^<(\d+)>(.*)$", raw, re.S)
        ident, pid, message = "", None, (m2.group(2) if m2 else raw)
    return {"pri": pri, "level": pri & 7 if pri >= 0 else -1, "facility": pri >> 3,
            "ident": ident, "pid": int(pid) if pid else None, "message": message, "raw": raw}


def _as_bytes(data):
    return data.encode() if isinstance(data, str) else bytes(data)


def _matcher(what):
    if callable(what):
        return what
    if isinstance(what, (bytes, bytearray)):
        return lambda value: value == what or (isinstance(value, str) and value.encode() == what)
    return lambda value: what in value


class Device:
    """The product running in a device sandbox. See sim/README.md for the whole API."""

    def __init__(self, tmp_path, *, pages=None, page_dir=None, ui_conf=None, user_conf=None,
                 files=None, absent=(), splash="default", fb=None, sensor=True, vond_main=True,
                 amixer_fails=False, network="loopback", env=None, pcm=True, display="offscreen",
                 vnc_port=5900, peers=(0, 5), args=(), binary=None, wexo="build", fbstub=None,
                 demo_assets=None, workdir=None, touch=True, touch_mode=None,
                 ts_conf="default", pointercal="default", runner=None):
        """A sandbox made below `tmp_path` for the product, which start() starts. Arguments, all
        by keyword (sim/README.md lists them from here):

        pages: {file name: QML text} written to /apps/uiapp/; with neither this nor page_dir,
            the demo pages
        page_dir: a folder whose files and subfolders are copied to /apps/uiapp/
        ui_conf: text of /apps/curapp/user/ui.conf; None: no file
        user_conf: text of /opt/vond/config/user.conf; None: no file
        files: {device path: bytes or text} written as they are; None as a value makes a
            directory
        absent: device paths of the sandbox's default files to leave out, e.g. "/dev/fb/2"
        splash: {frame number 1 to 3: bytes} of the splash frames; "default": three distinct
            frames; a number left out: no such frame file
        fb: settings of the framebuffer stand-in (line_length, refuse, grant, ...: see the
            fbstub table)
        sensor: a presence sensor at /dev/flexio/input
        vond_main: /var/run/vond-main.pid present, as while the phone process runs
        amixer_fails: the amixer stand-in fails (set_amixer_fails() changes it while running)
        network: "loopback" (a network namespace with the loopback only) or "host"
        env: environment variables for the product; None as a value removes one
        pcm: the PCM "ui" exists, recording to pcm_output()
        display: "offscreen", "fb" (dorix draws into /dev/fb0), "vnc" or "xcb"
        vnc_port: host port the VNC display is forwarded from
        peers: the peer queues the sandbox creates and reads: 0 (phone), 5 (snapshot)
        args: command-line arguments of the product
        binary: the product binary (default: DORIX_BIN, or found in DORIX_BUILD)
        wexo: libwexo.so placed at /opt/vond/lib; "build": the build's; None: none
        fbstub: the framebuffer stand-in library (default: DORIX_FBSTUB, or found in
            DORIX_BUILD)
        demo_assets: the demo's click sound and slides in place (default: with the demo pages)
        workdir: the sandbox directory (default: a new one below tmp_path)
        touch: a touch controller at /dev/ttyS1
        touch_mode: file mode of /dev/ttyS1 (None: 0600)
        ts_conf: text of /etc/ts.conf; "default": the touchkit configuration; None: no file
        pointercal: text of /etc/pointercal; "default": the raw range spread over the screen;
            None: no file
        runner: a command line put in front of the product (default: DORIX_RUNNER's)
        """
        found = artifacts_from_env()
        binary = binary or found.get("bin")
        fbstub = fbstub or found.get("fbstub")
        if wexo == "build":
            wexo = found.get("wexo")
        missing = [n for n, v in (("DORIX_BIN", binary), ("DORIX_FBSTUB", fbstub)) if not v]
        if missing:
            raise DeviceError("set %s (or DORIX_BUILD to the build directory)"
                              % " and ".join(missing))
        if workdir is None:
            os.makedirs(str(tmp_path), exist_ok=True)
            workdir = tempfile.mkdtemp(prefix="device-", dir=str(tmp_path))
            self._sockdir = short_sockdir()
        else:
            os.makedirs(workdir, exist_ok=True)
            self._sockdir = None
        self.sandbox = Sandbox(
            workdir, mode="product", binary=binary, wexo=wexo, fbstub=fbstub, argv=list(args),
            pages=pages, page_dir=page_dir, ui_conf=ui_conf, user_conf=user_conf, files=files,
            absent=absent, splash=splash, fb=fb, sensor=sensor, vond_main=vond_main,
            amixer_fails=amixer_fails, network=network, env=env, pcm=pcm, display=display,
            vnc_port=vnc_port, peers=peers, demo_assets=demo_assets, sockdir=self._sockdir,
            touch=touch, touch_mode=touch_mode, ts_conf=ts_conf, pointercal=pointercal,
            runner=runner)
        self.sandbox.build()
        self.workdir = workdir
        self.root = self.sandbox.root
        self._final = None          # the agent's last dump, once it has ended
        self.sandbox_lost = False   # the sandbox ended without being told to
        self._returncode = None
        self._killed = False
        self._launched = False

    @classmethod
    def attach(cls, workdir):
        """A Device for a sandbox that another process started (used by dorixctl)."""
        self = cls.__new__(cls)
        with open(os.path.join(workdir, "ctl", "agent.json")) as f:
            cfg = json.load(f)
        with open(os.path.join(workdir, "ctl", "sockdir")) as f:
            sockdir = f.read().strip()
        self.sandbox = Sandbox(workdir, mode=cfg["mode"], sockdir=sockdir,
                               display=_display_of(cfg), vnc_port=cfg.get("vnc_port", 5900))
        self.sandbox.fb.update(_read_fb_config(self.sandbox.ctl_path("fbstub.conf")))
        self.workdir, self.root, self._sockdir = workdir, self.sandbox.root, None
        self._final, self._returncode, self._killed, self._launched = None, None, False, True
        self.sandbox_lost = False
        return self

    # ---- life ---------------------------------------------------------------------------------

    def start_sandbox(self, timeout=20):
        """Brings up the sandbox and its peers without the product (for set-up that must come
        before the product starts, such as filling a queue)."""
        if self.sandbox.proc is None:
            self.sandbox.spawn()
            self.sandbox.wait_agent(timeout)
        return self

    def start(self, wait_ready=True, timeout=20):
        self.start_sandbox()
        resp = self._call("launch")
        if not resp.get("ok"):
            raise DeviceError("cannot start the product: %s" % resp.get("error"))
        self._launched = True
        if wait_ready:
            self.wait_ready(timeout)
        return self

    def wait_ready(self, timeout=20):
        """Waits until the status file reads "ok", written by this run."""
        deadline = time.monotonic() + timeout
        while True:
            state = self._call("ready")
            if state.get("ready") and self.status_file() == b"ok":
                return
            if state.get("returncode") is not None:
                raise DeviceError("the product ended during start-up with status %s\n"
                                  "--- stderr ---\n%s" % (state["returncode"],
                                                           self.stderr()[-4000:]))
            if time.monotonic() > deadline:
                raise DeviceError("the product did not report \"ok\" within %ss\n"
                                  "--- stderr ---\n%s" % (timeout, self.stderr()[-4000:]))
            time.sleep(0.02)

    @property
    def running(self):
        """True while the sandbox is up (the product may have ended inside it)."""
        return self.sandbox.proc is not None and self.sandbox.proc.poll() is None \
            and self._final is None

    def stop(self, sig=signal.SIGTERM, timeout=15):
        """Sends `sig` to the product, waits for its end (killing it after `timeout`), then takes
        the sandbox down. Returns the exit status: the code, or -N for a death by signal N."""
        if self._final is not None or self.sandbox.proc is None:
            return self._returncode
        if self._launched:
            try:
                resp = self._call("stop", sig=int(sig), timeout=timeout,
                                  call_timeout=timeout + 30)
            except DeviceError:
                self.sandbox_lost = True  # the sandbox itself went away
                resp = {}
            self._returncode = resp.get("returncode")
            self._killed = bool(resp.get("killed"))
        self._shutdown()
        return self._returncode

    def wait_exit(self, timeout=15):
        """Waits for the product to end by itself; returns its exit status."""
        if self._final is not None:
            return self._returncode
        rc = self._call("wait", timeout=timeout, call_timeout=timeout + 30).get("returncode")
        if rc is None:
            raise TimeoutError("the product is still running after %ss" % timeout)
        self._returncode = rc
        return rc

    def exit_status(self):
        """The product's exit status, or None while it runs."""
        if self._final is not None:
            return self._returncode
        return self._call("state").get("returncode")

    @property
    def signals_sent(self):
        return list(self._state().get("signals_sent", []))

    @property
    def killed_after_timeout(self):
        return self._killed

    def crashed(self):
        """True when the product died by a signal that nobody sent it."""
        rc = self.exit_status()
        return rc is not None and rc < 0 and -rc not in self.signals_sent

    def signal(self, sig):
        resp = self._call("signal", sig=int(sig))
        if not resp.get("ok"):
            raise DeviceError("cannot signal the product: %s" % resp.get("error"))

    def _shutdown(self):
        final = {}
        try:
            final = self._call("dump")
            self._call("shutdown")
        except (OSError, DeviceError):
            pass
        self._final = final
        proc = self.sandbox.proc
        try:
            proc.wait(10)
        except Exception:
            proc.kill()
            proc.wait()
        if self._returncode is None:
            self._returncode = (self._final.get("state") or {}).get("returncode")

    def close(self):
        if self.sandbox.proc is not None and self._final is None:
            self.stop()
        if self._sockdir and os.path.isdir(self._sockdir):
            shutil.rmtree(self._sockdir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            if self.sandbox.proc is not None and self._final is None:
                self.sandbox.proc.kill()
        except Exception:
            pass

    # ---- control socket ------------------------------------------------------------------------

    def _call(self, op, call_timeout=30, **args):
        if self._final is not None:
            raise DeviceError("the sandbox has ended")
        args["op"] = op
        try:
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                s.settimeout(call_timeout)
                s.connect(self.sandbox.control_socket)
                s.sendall(json.dumps(args).encode() + b"\n")
                data = b""
                while not data.endswith(b"\n"):
                    chunk = s.recv(1 << 20)
                    if not chunk:
                        break
                    data += chunk
        except OSError as e:
            raise DeviceError("the sandbox does not answer (%s)\n%s"
                              % (e, self.sandbox.agent_log())) from e
        if not data.endswith(b"\n"):
            raise DeviceError("the sandbox closed the connection without answering %s\n%s"
                              % (op, self.sandbox.agent_log()))
        return json.loads(data)

    def _state(self):
        if self._final is not None:
            return self._final.get("state") or {}
        return self._call("state")

    # ---- inputs --------------------------------------------------------------------------------

    def send_cmd(self, data, timeout=5, queue="/DorixCmdQ"):
        """One message on the product's command queue, as the main phone process sends it.
        Waits (up to `timeout`) while the queue is missing or full."""
        payload = base64.b64encode(_as_bytes(data)).decode()
        deadline = time.monotonic() + timeout
        while True:
            resp = self._call("send", queue=queue, data=payload)
            if resp.get("ok"):
                return
            if time.monotonic() > deadline:
                raise DeviceError("cannot send to %s: %s" % (queue, resp.get("error")))
            time.sleep(0.02)

    def create_queue(self, name, maxmsg=10, msgsize=64, read=True):
        """Creates a queue inside the sandbox (a peer queue is then read and recorded)."""
        resp = self._call("create_queue", name=name, maxmsg=maxmsg, msgsize=msgsize, read=read)
        if not resp.get("ok"):
            raise DeviceError("cannot create %s: %s" % (name, resp.get("error")))

    def unlink_queue(self, name):
        resp = self._call("unlink_queue", name=name)
        if not resp.get("ok"):
            raise DeviceError("cannot remove %s: %s" % (name, resp.get("error")))

    def queue_attr(self, name):
        """mq_getattr of a queue: dict with maxmsg, msgsize, curmsgs, flags."""
        resp = self._call("queue_attr", name=name)
        if not resp.get("ok"):
            raise DeviceError("cannot open %s: %s" % (name, resp.get("error")))
        return resp["attr"]

    def set_peer_reading(self, queue, on):
        """Stops (or resumes) the peer's reading of queue 0 or 5, so that it fills up. Returns
        once the reader has taken the change: after stopping, nothing more is read."""
        resp = self._call("peer_reading", queue=queue, on=bool(on))
        if not resp.get("ok"):
            raise DeviceError(resp.get("error"))

    def write_sensor(self, data):
        resp = self._call("sensor", data=base64.b64encode(_as_bytes(data)).decode())
        if not resp.get("ok"):
            raise DeviceError("cannot write the sensor: %s" % resp.get("error"))

    # ---- the touch screen ------------------------------------------------------------------------

    def calibration(self):
        """The calibration the device holds now (/etc/pointercal): screen points of raw ones
        and back. Uncalibrated (raw = screen) when the file is missing or malformed."""
        try:
            text = self.read(touchkit.POINTERCAL)
        except OSError:
            text = None
        return touchkit.Calibration.parse(text)

    def touch_prime(self, timeout=5):
        """Waits until the product's touch reader has set the line up (see agent.py); packets
        written before that would be flushed."""
        resp = self._call("touch_prime", timeout=timeout, call_timeout=timeout + 30)
        if not resp.get("ok"):
            raise DeviceError("touch line: %s" % resp.get("error"))

    def touch_raw(self, data):
        """Bytes on the touch line as they are (no set-up wait); returns how many it took."""
        return self._touch_send([(0, _as_bytes(data))])["written"]

    def touch_events(self, events, prime=True):
        """[(delay in seconds, x, y, touched)] at screen points, each written after its delay.
        Returns the wall-clock time (time.time()) of each write."""
        cal = self.calibration()
        chunks = [(delay, touchkit.packet(*cal.to_raw(x, y), touched))
                  for delay, x, y, touched in events]
        if prime:
            self.touch_prime()
        return self._touch_send(chunks)["times"]

    def tap(self, x, y, hold=0.05):
        """Press and release at the screen point (x, y)."""
        return self.touch_events([(0, x, y, True), (hold, x, y, False)])

    def swipe(self, x1, y1, x2, y2, ms=300, steps=10):
        """Press at (x1, y1), move in `steps` even steps over `ms` milliseconds to (x2, y2),
        release there."""
        steps = max(1, int(steps))
        gap = ms / 1000.0 / steps
        events = [(0, x1, y1, True)]
        for i in range(1, steps + 1):
            events.append((gap, round(x1 + (x2 - x1) * i / steps),
                           round(y1 + (y2 - y1) * i / steps), True))
        events.append((0, x2, y2, False))
        return self.touch_events(events)

    def touch_state(self):
        """{"line": up or hung up, "ready": set up by a reader, "iflag": the line's input flags,
        "queued": bytes on the line that nobody has read yet}. Bytes just written reach the
        line a moment later (the kernel hands them over from a work queue)."""
        return self._call("touch_state")

    def hangup_touch(self):
        """Closes the controller's end of the line, as when the controller is unplugged."""
        resp = self._call("touch_hangup")
        if not resp.get("ok"):
            raise DeviceError("touch line: %s" % resp.get("error"))

    def _touch_send(self, chunks):
        total = sum(delay for delay, _ in chunks)
        resp = self._call("touch_send", call_timeout=total + 30,
                          chunks=[(float(delay), base64.b64encode(data).decode())
                                  for delay, data in chunks])
        if not resp.get("ok"):
            raise DeviceError("touch line: %s" % resp.get("error"))
        return resp

    def set_fb(self, **settings):
        """Changes the framebuffer stand-in's settings while running (see fbstub.c)."""
        self.sandbox.fb.update(settings)
        self.sandbox.write_fb_config()

    def set_amixer_fails(self, fails=True):
        self.sandbox.set_amixer_fails(fails)

    def set_amixer_delay(self, seconds):
        """Every later amixer call takes this long (0: none)."""
        self.sandbox.set_amixer_delay(seconds)

    # ---- outputs -------------------------------------------------------------------------------

    def queue_messages(self, queue):
        """Every message received so far on queue 0 (phone) or 5 (snapshot)."""
        if self._final is not None:
            msgs = self._final.get("messages", {}).get(str(queue), [])
        else:
            msgs = self._call("messages", queue=int(queue)).get("messages", [])
        return [base64.b64decode(m) for m in msgs]

    def wait_queue_message(self, queue, what, timeout=5, since=0):
        """The first message (from index `since`) that equals `what` (bytes or str) or
        satisfies it (a callable taking bytes)."""
        if isinstance(what, str):
            what = what.encode()
        match = _matcher(what)
        deadline = time.monotonic() + timeout
        while True:
            msgs = self.queue_messages(queue)
            for m in msgs[since:]:
                if match(m):
                    return m
            if time.monotonic() > deadline or self._final is not None:
                raise TimeoutError("no matching message on queue %s within %ss; received: %r"
                                   % (queue, timeout, msgs))
            time.sleep(0.02)

    def syslog_records(self):
        """Every syslog line as a dict (see parse_syslog), with "received": the wall-clock time
        (time.time()) it reached the sandbox."""
        if self._final is not None:
            got = self._final.get("syslog") or {}
        else:
            got = self._call("syslog")
        records = []
        for (pri, raw), received in zip(got.get("records", []), got.get("received", [])):
            record = parse_syslog(pri, raw)
            record["received"] = received
            records.append(record)
        return records

    def syslog(self):
        """[(level 0..7, message after "ident: ")]"""
        return [(r["level"], r["message"]) for r in self.syslog_records()]

    def wait_syslog(self, what, timeout=5):
        match = _matcher(what)
        deadline = time.monotonic() + timeout
        while True:
            lines = self.syslog()
            for level, message in lines:
                if match(message):
                    return level, message
            if time.monotonic() > deadline or self._final is not None:
                raise TimeoutError("no matching syslog line within %ss; got: %r"
                                   % (timeout, lines[-30:]))
            time.sleep(0.02)

    def page_log(self):
        """console.log lines of the pages (Qt's "qml: " prefix stripped)."""
        return [line[5:] for line in self.stderr().splitlines() if line.startswith("qml: ")]

    def wait_page_log(self, what, timeout=5):
        match = _matcher(what)
        deadline = time.monotonic() + timeout
        while True:
            lines = self.page_log()
            for line in lines:
                if match(line):
                    return line
            if time.monotonic() > deadline:
                raise TimeoutError("no matching page log line within %ss; got: %r\n"
                                   "--- stderr ---\n%s" % (timeout, lines[-30:],
                                                           self.stderr()[-3000:]))
            if self.exit_status() is not None:
                # One last look: the line may have been written just before the end.
                lines = self.page_log()
                for line in lines:
                    if match(line):
                        return line
                raise DeviceError("the product ended (status %s) before the page logged it; "
                                  "got: %r" % (self.exit_status(), lines[-30:]))
            time.sleep(0.02)

    def wait_stderr(self, what, timeout=5, count=1):
        """Waits until the product's standard error holds `what` (a text) `count` times."""
        deadline = time.monotonic() + timeout
        while True:
            err = self.stderr()
            if err.count(what) >= count:
                return err
            if time.monotonic() > deadline:
                raise TimeoutError("%r not %d time(s) in stderr within %ss:\n%s"
                                   % (what, count, timeout, err[-3000:]))
            time.sleep(0.02)

    def wait_until(self, predicate, timeout=10, what="the condition", detail=None,
                   interval=0.02):
        """Waits for a state of the device that no log line or message announces (see
        waiting.wait_until): returns the predicate's first true value. Fails at once, with the
        product's stderr, once the sandbox has ended without it."""
        def ready():
            value = predicate()
            if not value and self._final is not None:
                raise DeviceError("the sandbox ended while waiting for %s\n--- stderr ---\n%s"
                                  % (what, self.stderr()[-3000:]))
            return value
        return wait_until(ready, timeout=timeout, what=what, detail=detail, interval=interval)

    def read(self, device_path):
        with open(self.sandbox.host_path(device_path), "rb") as f:
            return f.read()

    def exists(self, device_path):
        return os.path.lexists(self.sandbox.host_path(device_path))

    def write(self, device_path, data):
        """Writes a file in place (same file, new content)."""
        path = self.sandbox.host_path(device_path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(_as_bytes(data))

    def replace(self, device_path, data):
        """Writes a new file and renames it over the old one."""
        path = self.sandbox.host_path(device_path)
        tmp = os.path.join(os.path.dirname(path), ".%s.new" % os.path.basename(path))
        with open(tmp, "wb") as f:
            f.write(_as_bytes(data))
        os.rename(tmp, path)

    def remove(self, device_path):
        path = self.sandbox.host_path(device_path)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.unlink(path)

    def status_file(self):
        try:
            return self.read(STATUS_PATH)
        except FileNotFoundError:
            return None

    def status_history(self):
        """Every state of the status file seen since the sandbox came up, in order, as
        bytes or None (absent); sampled every 2 ms while it changes."""
        return [state for _, state in self.status_changes()]

    def status_changes(self):
        """status_history() with the wall-clock time (time.time()) each state was first seen:
        [(seconds, bytes or None)]."""
        if self._final is not None:
            hist = (self._final.get("status_history") or {}).get("history", [])
        else:
            hist = self._call("status_history").get("history", [])
        return [(t, None if s is None else base64.b64decode(s)) for t, s in hist]

    def mqueues(self):
        """Names of the queues that exist in the sandbox now (from /dev/mqueue)."""
        if self._final is not None:
            return (self._final.get("mqueue") or {}).get("now", [])
        return self._call("mqueue").get("now", [])

    def mqueues_seen(self):
        """Names of every queue seen in the sandbox (sampled every 20 ms, and now)."""
        if self._final is not None:
            return (self._final.get("mqueue") or {}).get("seen", [])
        return self._call("mqueue").get("seen", [])

    def _ctl_text(self, name):
        try:
            with open(self.sandbox.ctl_path(name), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return ""

    def stdout(self):
        return self._ctl_text("stdout")

    def stderr(self):
        return self._ctl_text("stderr")

    def fb_log(self):
        """Lines of the framebuffer stand-in's log (one per ioctl and per refused write)."""
        return self._ctl_text("fbstub.log").splitlines()

    def pcm_output(self):
        """Raw S16_LE samples written to PCM "ui" (complete once the stream is closed)."""
        try:
            with open(self.sandbox.ctl_path("pcm.raw"), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def amixer_calls(self):
        text = self._ctl_text("amixer.log")
        return [line.split("\x1f")[:-1] for line in text.split("\n") if line]

    def proc_file(self, name):
        resp = self._call("proc", file=name)
        if not resp.get("ok"):
            raise DeviceError("cannot read /proc/<pid>/%s: %s" % (name, resp.get("error")))
        return base64.b64decode(resp["data"]).decode("utf-8", "replace")

    def rss_kb(self):
        for line in self.proc_file("status").splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
        raise DeviceError("no VmRSS in /proc/<pid>/status")

    def children(self):
        """{pid: {"comm", "cmdline", "state", "ppid", "wchan", "fds": {fd: target}}} of the running
        product's child processes (pids as the sandbox sees them)."""
        resp = self._call("children")
        if not resp.get("ok"):
            raise DeviceError("cannot list the children: %s" % resp.get("error"))
        return resp["children"]

    def process(self, pid):
        """A process of the sandbox as children() describes it, or None once it has gone."""
        return self._call("process", pid=int(pid))["process"]

    def threads(self):
        """Thread ids of the running product."""
        resp = self._call("threads")
        if not resp.get("ok"):
            raise DeviceError(resp.get("error"))
        return resp["threads"]

    def thread_states(self):
        """{tid: {"name", "state" (R, S, D...), "wchan", "sleeps"}} of the running product's
        threads; "sleeps" counts the times a thread went to sleep by itself, so a thread seen
        asleep with a higher count has woken and gone back to sleep in between."""
        resp = self._call("thread_states")
        if not resp.get("ok"):
            raise DeviceError(resp.get("error"))
        return resp["threads"]

    def mapped_files(self):
        """Paths of the files mapped into the product (its libraries among them)."""
        paths = []
        for line in self.proc_file("maps").splitlines():
            parts = line.split(None, 5)
            if len(parts) == 6 and parts[5].startswith("/") and parts[5] not in paths:
                paths.append(parts[5])
        return paths

    # ---- the attribute window ------------------------------------------------------------------

    def _attr_layout(self):
        return int(self.sandbox.fb["line_length"]), int(self.sandbox.fb.get("fill", ATTR_FILL))

    def attr_window(self):
        """The part of the attribute window that the display code maps (480 rows)."""
        line_length, _ = self._attr_layout()
        return self.read("/dev/fb/2")[:attrwin.mapped_size(line_length)]

    def attr_pattern(self, kind):
        """What attr_window() reads when the window shows `kind`: "fill", "osd", "video" or
        "corner" (see attrwin.pattern)."""
        line_length, fill = self._attr_layout()
        return attrwin.pattern(kind, line_length, fill)

    def attr_state(self):
        """The pattern the window shows now, or "mixed" (see attrwin.state)."""
        line_length, fill = self._attr_layout()
        return attrwin.state(self.read("/dev/fb/2"), line_length, fill)

    def wait_attr(self, kind, timeout=15):
        """Waits until the window shows `kind` as a whole."""
        self.wait_until(lambda: self.attr_state() == kind, timeout=timeout,
                        what="the attribute window to show %s" % kind, detail=self.attr_state)

    def attr_untouched(self):
        """True while every byte of the window file, mapped or not, is still the sandbox's
        fill: nothing was ever written to it."""
        _, fill = self._attr_layout()
        data = self.read("/dev/fb/2")
        return data == bytes([fill]) * len(data)

    def attr_beyond_mapped(self):
        """The bytes of the window file after the mapped part, which nothing may touch."""
        line_length, _ = self._attr_layout()
        return self.read("/dev/fb/2")[attrwin.mapped_size(line_length):]

    # ---- pictures ------------------------------------------------------------------------------

    def attr_levels(self):
        """The attribute window's 640 x 480 blending levels, rows of 4-bit values."""
        return images.attr_levels(self.read("/dev/fb/2"), int(self.sandbox.fb["line_length"]))

    def render_attr(self, png_path):
        images.render_attr(self.read("/dev/fb/2"), int(self.sandbox.fb["line_length"]),
                           str(png_path))

    def screenshot(self, png_path):
        """The interface as shown: needs display="fb" (framebuffer /dev/fb0) or "vnc"."""
        display = self.sandbox.display
        if display == "fb":
            w, h, bpp = screen_geometry(self.sandbox.fb["screen"])
            if bpp == 16:
                images.render_rgb565(self.read("/dev/fb0"), w, h, str(png_path))
            else:
                images.render_xrgb(self.read("/dev/fb0"), w, h, str(png_path))
        elif display == "vnc":
            images.vnc_screenshot(self.sandbox.vnc_socket, str(png_path))
        else:
            raise DeviceError("screenshots need Device(display=\"fb\") or display=\"vnc\"; "
                              "this device runs with display=%r" % display)


def _display_of(cfg):
    platform = cfg.get("env", {}).get("QT_QPA_PLATFORM", "offscreen")
    if platform.startswith("linuxfb"):
        return "fb"
    if platform.startswith("vnc"):
        return "vnc"
    return platform.split(":")[0] if platform.split(":")[0] in ("xcb",) else "offscreen"


def _read_fb_config(path):
    out = {}
    try:
        with open(path) as f:
            for line in f:
                line = line.strip()
                if line and not line.startswith("#") and "=" in line:
                    k, v = line.split("=", 1)
                    out[k.strip()] = v.strip()
    except OSError:
        pass
    return out


__all__ = ["Device", "DeviceError", "SandboxError", "ATTR_FILL"]
