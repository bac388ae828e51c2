# SPDX-License-Identifier: MIT
"""The supervisor that runs inside the device sandbox (Python standard library only).

It is started by bubblewrap in the sandbox's own mount, IPC, PID and (usually) network
namespaces, and plays the device around the process under test:

- it creates and reads the peer queues of the main phone process ("/VondPhoneCmdQ") and of the
  snapshot receiver ("/VondSnapshotQ"), recording every message;
- it binds "/dev/log" and records every syslog line with its priority;
- it holds the presence-sensor FIFO "/dev/flexio/input" open for writing;
- it holds both ends of the touch controller's line (the slave stands at "/dev/ttyS1") and
  writes the controller's bytes to it, or hangs it up;
- it watches the status file and records every state it saw;
- it starts the process under test and records how it ended;
- it serves a control socket (one JSON request per connection, one JSON answer) through which
  the test library and the control tool act on the device.

In "exec" mode it runs one binary with the terminal's standard streams and exits with its
status; the peer queues are then left to the binary (a unit test creates the queues it reads).
"""

import base64
import ctypes
import fcntl
import json
import os
import re
import select
import signal
import socket
import subprocess
import sys
import termios
import threading
import time

LIBC = ctypes.CDLL("libc.so.6", use_errno=True)
O_RDONLY, O_WRONLY, O_RDWR = os.O_RDONLY, os.O_WRONLY, os.O_RDWR
O_CREAT, O_NONBLOCK = os.O_CREAT, os.O_NONBLOCK

PEER_QUEUES = {0: "/VondPhoneCmdQ", 5: "/VondSnapshotQ"}
STATUS_FILE = "/run/dorix.status"
SYSLOG_RE = re.compile(
    r"^<(\d+)>(?:[A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d )?([^:\[\s]*)(?:\[(\d+)\])?: ?(.*)$", re.S)



def process_info(pid):
    """Name, command line, program file, state, parent, the kernel function it sleeps in and
    descriptor targets of /proc/<pid>, or None."""
    base = "/proc/%s/" % pid
    try:
        with open(base + "comm") as f:
            comm = f.read().rstrip("\n")
        with open(base + "cmdline", "rb") as f:
            cmdline = [a.decode("utf-8", "replace") for a in f.read().split(b"\0")[:-1]]
        with open(base + "status") as f:
            status = dict(line.split(":\t", 1) for line in f.read().splitlines() if ":\t" in line)
        with open(base + "wchan") as f:
            wchan = f.read().strip()
        fds = {}
        for fd in os.listdir(base + "fd"):
            try:
                fds[fd] = os.readlink(base + "fd/" + fd)
            except OSError:
                continue
    except OSError:
        return None
    try:
        exe = os.readlink(base + "exe")
    except OSError:
        exe = None
    return {"comm": comm, "cmdline": cmdline, "exe": exe, "state": status.get("State", "?")[:1],
            "ppid": int(status.get("PPid", "0")), "wchan": wchan, "fds": fds}

class MqAttr(ctypes.Structure):
    _fields_ = [("mq_flags", ctypes.c_long), ("mq_maxmsg", ctypes.c_long),
                ("mq_msgsize", ctypes.c_long), ("mq_curmsgs", ctypes.c_long),
                ("pad", ctypes.c_long * 4)]


LIBC.mq_receive.restype = ctypes.c_ssize_t
LIBC.mq_receive.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t,
                            ctypes.POINTER(ctypes.c_uint)]
LIBC.mq_send.restype = ctypes.c_int
LIBC.mq_send.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_uint]
LIBC.mq_close.argtypes = [ctypes.c_int]
LIBC.mq_getattr.argtypes = [ctypes.c_int, ctypes.POINTER(MqAttr)]
LIBC.mq_unlink.argtypes = [ctypes.c_char_p]


def mq_open(name, flags, maxmsg=None, msgsize=None, mode=0o660):
    if flags & O_CREAT:
        attr = MqAttr()
        attr.mq_maxmsg = maxmsg or 10
        attr.mq_msgsize = msgsize or 64
        fd = LIBC.mq_open(name.encode(), ctypes.c_int(flags), ctypes.c_uint(mode),
                          ctypes.byref(attr))
    else:
        fd = LIBC.mq_open(name.encode(), ctypes.c_int(flags))
    if fd == -1:
        err = ctypes.get_errno()
        raise OSError(err, os.strerror(err), name)
    return fd


def mq_getattr(fd):
    attr = MqAttr()
    if LIBC.mq_getattr(fd, ctypes.byref(attr)) != 0:
        err = ctypes.get_errno()
        raise OSError(err, os.strerror(err))
    return {"flags": attr.mq_flags, "maxmsg": attr.mq_maxmsg, "msgsize": attr.mq_msgsize,
            "curmsgs": attr.mq_curmsgs}


def b64(data):
    return base64.b64encode(data).decode()


def unb64(text):
    return base64.b64decode(text.encode())


class Agent:
    def __init__(self, config):
        self.config = config
        self.ctl = config["ctl"]
        self.lock = threading.Lock()
        self.changed = threading.Condition(self.lock)
        self.messages = {}          # queue number -> [bytes]
        self.peer_fds = {}          # queue number -> mq descriptor
        self.peer_reading = {}      # queue number -> bool
        # Held for each drain of a peer queue, from the first receive to the messages' recording:
        # whoever takes it next sees every message that drain took, and a drain that starts
        # after the reading has been turned off reads nothing.
        self.drain_lock = threading.Lock()
        self.syslog = []            # [(pri, raw text)]
        self.syslog_received = []   # wall-clock time each of them arrived
        self.status_history = []    # [(time, bytes or None)]
        self.launch_index = None    # length of status_history when the process was started
        self.fine_until = time.time() + 30
        self.queues_seen = set()
        self.proc = None
        self.returncode = None
        self.exit_time = None
        self.signals_sent = []
        self.sensor_fd = -1
        self.touch_master, self.touch_slave = (config.get("touch") or (-1, -1))
        self.touch_ready = False    # the reader has set the line up: nothing more is flushed
        self.touch_lock = threading.Lock()
        self.stop = threading.Event()
        self.syslog_file = open(os.path.join(self.ctl, "syslog.log"), "a", buffering=1,
                                encoding="utf-8", errors="replace")

    # ---- device side -------------------------------------------------------------------

    def setup(self):
        log_path = self.config.get("syslog_socket", "/dev/log")
        try:
            os.unlink(log_path)
        except FileNotFoundError:
            pass
        self.log_sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.log_sock.bind(log_path)
        os.chmod(log_path, 0o666)
        threading.Thread(target=self.syslog_loop, daemon=True).start()

        fifo = self.config.get("sensor")
        if fifo:
            # Held open for reading and writing, so the process's blocking open for reading
            # finds a writer and a read waits for data instead of seeing the end of file.
            self.sensor_fd = os.open(fifo, O_RDWR | os.O_CLOEXEC)

        for number in self.config.get("peers", []):
            self.create_peer(number)
        threading.Thread(target=self.queue_loop, daemon=True).start()
        threading.Thread(target=self.status_loop, daemon=True).start()

    def create_peer(self, number, maxmsg=10, msgsize=64):
        name = PEER_QUEUES[number]
        fd = mq_open(name, O_RDONLY | O_CREAT | O_NONBLOCK | os.O_CLOEXEC, maxmsg, msgsize)
        with self.lock:
            self.peer_fds[number] = fd
            self.peer_reading.setdefault(number, True)
            self.messages.setdefault(number, [])

    def syslog_loop(self):
        while True:
            try:
                data = self.log_sock.recv(65536)
            except OSError:
                return
            text = data.decode("latin-1")
            m = re.match(r"^<(\d+)>", text)
            pri = int(m.group(1)) if m else -1
            now = time.time()
            with self.changed:
                self.syslog.append((pri, text))
                self.syslog_received.append(now)
                self.changed.notify_all()
            self.syslog_file.write("%d\t%s\n" % (pri, text.replace("\n", "\\n")))

    def drain_peer(self, number, fd):
        buf = ctypes.create_string_buffer(8192)
        prio = ctypes.c_uint()
        got = []
        with self.drain_lock:
            with self.lock:
                if not self.peer_reading.get(number):
                    return
            while True:
                n = LIBC.mq_receive(fd, buf, 8192, ctypes.byref(prio))
                if n < 0:
                    break
                got.append(buf.raw[:n])
            if got:
                with self.changed:
                    self.messages[number].extend(got)
                    self.changed.notify_all()

    def queue_loop(self):
        last_scan = 0.0
        while not self.stop.is_set():
            with self.lock:
                watched = {fd: n for n, fd in self.peer_fds.items() if self.peer_reading.get(n)}
            poller = select.poll()
            for fd in watched:
                poller.register(fd, select.POLLIN)
            for fd, _ in poller.poll(50):
                self.drain_peer(watched[fd], fd)
            now = time.monotonic()
            if now - last_scan > 0.02:
                last_scan = now
                try:
                    names = os.listdir("/dev/mqueue")
                except OSError:
                    names = []
                with self.lock:
                    self.queues_seen.update("/" + n for n in names)

    def read_status(self):
        try:
            with open(STATUS_FILE, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None
        except OSError as e:
            return ("<%s>" % e.strerror).encode()

    def status_loop(self):
        # Fine-grained while the process starts (the file is absent only for a while) and
        # after each change, coarse once it has settled.
        while not self.stop.is_set():
            state = self.read_status()
            now = time.time()
            with self.changed:
                if not self.status_history or self.status_history[-1][1] != state:
                    self.status_history.append((now, state))
                    self.changed.notify_all()
                fine = now < self.fine_until or self.status_history[-1][0] > now - 5
            time.sleep(0.002 if fine else 0.05)

    # ---- the process under test ------------------------------------------------------------

    def launch(self):
        with self.lock:
            if self.proc is not None:
                return {"ok": False, "error": "already launched"}
            self.launch_index = len(self.status_history)
            self.fine_until = time.time() + 30
        out = open(os.path.join(self.ctl, "stdout"), "ab")
        err = open(os.path.join(self.ctl, "stderr"), "ab")
        env = self.config["env"]
        try:
            proc = subprocess.Popen(self.config["argv"], env=env, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err, cwd=self.config.get("cwd", "/"))
        except OSError as e:
            err.write(("dorix-sim: cannot start %s: %s\n" % (self.config["argv"][0], e)).encode())
            err.close()
            out.close()
            with self.changed:
                self.returncode = 127
                self.exit_time = time.time()
                self.changed.notify_all()
            return {"ok": False, "error": str(e)}
        out.close()
        err.close()
        with self.lock:
            self.proc = proc
        threading.Thread(target=self.wait_loop, daemon=True).start()
        return {"ok": True, "pid": proc.pid}

    def wait_loop(self):
        rc = self.proc.wait()
        with self.changed:
            self.returncode = rc
            self.exit_time = time.time()
            self.changed.notify_all()

    def wait_exit(self, timeout):
        deadline = time.monotonic() + timeout
        with self.changed:
            while self.returncode is None:
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self.changed.wait(left)
            return self.returncode

    def send_signal(self, sig):
        with self.lock:
            proc, done = self.proc, self.returncode is not None
            if proc is not None and not done:
                self.signals_sent.append(sig)
        if proc is None or done:
            return {"ok": False, "error": "not running"}
        try:
            os.kill(proc.pid, sig)
        except ProcessLookupError:
            return {"ok": False, "error": "not running"}
        return {"ok": True}

    # ---- control requests ---------------------------------------------------------------------

    def op_ping(self, req):
        return {"ok": True}

    def op_launch(self, req):
        return self.launch()

    def op_send(self, req):
        data = unb64(req["data"])
        name = req.get("queue", "/DorixCmdQ")
        try:
            fd = mq_open(name, O_WRONLY | O_NONBLOCK | os.O_CLOEXEC)
        except OSError as e:
            return {"ok": False, "errno": e.errno, "error": e.strerror}
        try:
            if LIBC.mq_send(fd, data, len(data), int(req.get("prio", 0))) != 0:
                err = ctypes.get_errno()
                return {"ok": False, "errno": err, "error": os.strerror(err)}
        finally:
            LIBC.mq_close(fd)
        return {"ok": True}

    def op_create_queue(self, req):
        name = req["name"]
        number = {v: k for k, v in PEER_QUEUES.items()}.get(name)
        try:
            if number is not None and req.get("read", True):
                self.create_peer(number, req.get("maxmsg", 10), req.get("msgsize", 64))
            else:
                fd = mq_open(name, O_RDONLY | O_CREAT | O_NONBLOCK, req.get("maxmsg", 10),
                             req.get("msgsize", 64))
                LIBC.mq_close(fd)
        except OSError as e:
            return {"ok": False, "errno": e.errno, "error": e.strerror}
        return {"ok": True}

    def op_unlink_queue(self, req):
        if LIBC.mq_unlink(req["name"].encode()) != 0:
            err = ctypes.get_errno()
            return {"ok": False, "errno": err, "error": os.strerror(err)}
        return {"ok": True}

    def op_queue_attr(self, req):
        try:
            fd = mq_open(req["name"], O_RDONLY | O_NONBLOCK)
        except OSError as e:
            return {"ok": False, "errno": e.errno, "error": e.strerror}
        try:
            return {"ok": True, "attr": mq_getattr(fd)}
        finally:
            LIBC.mq_close(fd)

    def op_peer_reading(self, req):
        number = int(req["queue"])
        with self.lock:
            if number not in self.peer_fds:
                return {"ok": False, "error": "no such peer queue"}
            self.peer_reading[number] = bool(req["on"])
        # Once no drain is running, none reads again until the reading is turned back on: the
        # answer tells the caller that the reader has really stopped.
        with self.drain_lock:
            pass
        return {"ok": True}

    def op_sensor(self, req):
        if self.sensor_fd < 0:
            return {"ok": False, "error": "no sensor device"}
        data = unb64(req["data"])
        return {"ok": True, "written": os.write(self.sensor_fd, data)}

    def _touch_write(self, data):
        """Writes what the line takes now; the rest is dropped, as a controller's bytes are
        when nobody reads the line."""
        try:
            return os.write(self.touch_master, data)
        except BlockingIOError:
            return 0

    def op_touch_prime(self, req):
        """Makes sure the reader has set the line up before the first packet: the touchkit
        reader sets it at its first read and flushes what is queued then. One zero byte (which
        the reader skips) starts that first read; then the line's flags show the settings."""
        timeout = float(req.get("timeout", 5))
        with self.touch_lock:
            if self.touch_master < 0:
                return {"ok": False, "error": "no touch line"}
            if self.touch_ready:
                return {"ok": True}
            ready = termios.IGNBRK | termios.IGNPAR
            self._touch_write(b"\0")
            deadline = time.monotonic() + timeout
            while True:
                iflag = termios.tcgetattr(self.touch_master)[0]
                if iflag == ready:
                    self.touch_ready = True
                    return {"ok": True}
                if time.monotonic() > deadline:
                    return {"ok": False, "iflag": iflag,
                            "error": "the line was never set up by a reader (iflag %#o)" % iflag}
                time.sleep(0.002)

    def op_touch_send(self, req):
        """Writes chunks of bytes, each after its delay (seconds); returns the wall-clock time
        of each write, which compares with clocks inside and outside the sandbox alike."""
        with self.touch_lock:
            if self.touch_master < 0:
                return {"ok": False, "error": "no touch line"}
            times, written = [], 0
            for delay, data in req["chunks"]:
                if delay > 0:
                    time.sleep(delay)
                times.append(time.time())
                try:
                    written += self._touch_write(unb64(data))
                except OSError as e:
                    return {"ok": False, "error": e.strerror, "times": times}
            return {"ok": True, "times": times, "written": written}

    def op_touch_state(self, req):
        """Whether the line is up, its input flags and how many written bytes nobody has read
        yet (the slave's input queue)."""
        with self.touch_lock:
            if self.touch_master < 0:
                return {"ok": True, "line": False}
            queued = fcntl.ioctl(self.touch_slave, termios.TIOCINQ, b"\0\0\0\0")
            return {"ok": True, "line": True, "ready": self.touch_ready,
                    "iflag": termios.tcgetattr(self.touch_master)[0],
                    "queued": int.from_bytes(queued, sys.byteorder)}

    def op_touch_hangup(self, req):
        """Closes the controller's side of the line: the reader sees a hang-up."""
        with self.touch_lock:
            if self.touch_master < 0:
                return {"ok": False, "error": "no touch line"}
            os.close(self.touch_master)
            os.close(self.touch_slave)
            self.touch_master = self.touch_slave = -1
        return {"ok": True}

    def op_messages(self, req):
        number = int(req["queue"])
        with self.lock:
            fd = self.peer_fds.get(number)
        if fd is not None:
            self.drain_peer(number, fd)
        with self.lock:
            return {"ok": True, "messages": [b64(m) for m in self.messages.get(number, [])]}

    def op_wait_message(self, req):
        number, start, timeout = int(req["queue"]), int(req.get("start", 0)), req["timeout"]
        deadline = time.monotonic() + timeout
        with self.changed:
            while len(self.messages.get(number, [])) <= start:
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self.changed.wait(min(left, 0.05))
            return {"ok": True, "messages": [b64(m) for m in self.messages.get(number, [])]}

    def op_syslog(self, req):
        with self.lock:
            return {"ok": True, "records": list(self.syslog),
                    "received": list(self.syslog_received)}

    def op_wait_syslog(self, req):
        start, timeout = int(req.get("start", 0)), req["timeout"]
        deadline = time.monotonic() + timeout
        with self.changed:
            while len(self.syslog) <= start:
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self.changed.wait(left)
            return {"ok": True, "records": list(self.syslog)}

    def op_ready(self, req):
        """Ready once the status file reads "ok" through a change made after the launch (a
        leftover "ok" from an earlier run does not count)."""
        with self.lock:
            start = self.launch_index
            history = self.status_history
            ready = (start is not None and bool(history) and history[-1][1] == b"ok"
                     and any(state == b"ok" for _, state in history[start:]))
            return {"ok": True, "ready": ready, "returncode": self.returncode}

    def op_signal(self, req):
        return self.send_signal(int(req["sig"]))

    def op_state(self, req):
        with self.lock:
            proc = self.proc
            return {"ok": True, "launched": proc is not None,
                    "pid": proc.pid if proc else None, "returncode": self.returncode,
                    "signals_sent": list(self.signals_sent)}

    def op_wait(self, req):
        return {"ok": True, "returncode": self.wait_exit(float(req["timeout"]))}

    def op_stop(self, req):
        """Sends a signal, waits for the end; kills after the time-out."""
        sig, timeout = int(req.get("sig", signal.SIGTERM)), float(req.get("timeout", 15))
        killed = False
        self.send_signal(sig)
        rc = self.wait_exit(timeout)
        if rc is None and self.proc is not None:
            killed = True
            self.send_signal(signal.SIGKILL)
            rc = self.wait_exit(10)
        return {"ok": True, "returncode": rc, "killed": killed}

    def op_proc(self, req):
        """A file of the process's /proc directory (status, maps, ...)."""
        with self.lock:
            proc = self.proc
        if proc is None or self.returncode is not None:
            return {"ok": False, "error": "not running"}
        name = req["file"]
        if "/" in name or name.startswith("."):
            return {"ok": False, "error": "bad name"}
        try:
            with open("/proc/%d/%s" % (proc.pid, name), "rb") as f:
                return {"ok": True, "data": b64(f.read())}
        except OSError as e:
            return {"ok": False, "error": e.strerror}

    def op_children(self, req):
        """The product's child processes: per pid its name, command line, state, parent and the
        targets of its open descriptors."""
        with self.lock:
            proc = self.proc
        if proc is None or self.returncode is not None:
            return {"ok": False, "error": "not running"}
        pids = set()
        try:
            tids = os.listdir("/proc/%d/task" % proc.pid)
        except OSError as e:
            return {"ok": False, "error": e.strerror}
        for tid in tids:
            try:
                with open("/proc/%d/task/%s/children" % (proc.pid, tid)) as f:
                    pids.update(f.read().split())
            except OSError:
                continue
        return {"ok": True, "children": {pid: info for pid, info in
                                         ((pid, process_info(pid)) for pid in pids) if info}}

    def op_process(self, req):
        """Any process of the sandbox by pid, as op_children describes it; null once gone (a
        zombie counts as there, with state Z)."""
        return {"ok": True, "process": process_info(str(int(req["pid"])))}

    def op_threads(self, req):
        with self.lock:
            proc = self.proc
        if proc is None or self.returncode is not None:
            return {"ok": False, "error": "not running"}
        try:
            return {"ok": True, "threads": sorted(os.listdir("/proc/%d/task" % proc.pid))}
        except OSError as e:
            return {"ok": False, "error": e.strerror}

    def op_thread_states(self, req):
        """Per thread of the process: its name, scheduler state, the kernel function it sleeps
        in and how often it has gone to sleep by itself."""
        with self.lock:
            proc = self.proc
        if proc is None or self.returncode is not None:
            return {"ok": False, "error": "not running"}
        states = {}
        try:
            tids = os.listdir("/proc/%d/task" % proc.pid)
        except OSError as e:
            return {"ok": False, "error": e.strerror}
        for tid in tids:
            base = "/proc/%d/task/%s/" % (proc.pid, tid)
            try:
                with open(base + "comm") as f:
                    name = f.read().rstrip("\n")
                with open(base + "wchan") as f:
                    wchan = f.read().strip()
                with open(base + "status") as f:
                    status = dict(line.split(":\t", 1) for line in f.read().splitlines()
                                  if ":\t" in line)
            except OSError:
                continue        # the thread has just ended
            states[tid] = {"name": name, "state": status.get("State", "?")[:1], "wchan": wchan,
                           "sleeps": int(status.get("voluntary_ctxt_switches", "0"))}
        return {"ok": True, "threads": states}

    def op_mqueue(self, req):
        try:
            now = sorted("/" + n for n in os.listdir("/dev/mqueue"))
        except OSError:
            now = []
        with self.lock:
            self.queues_seen.update(now)
            return {"ok": True, "now": now, "seen": sorted(self.queues_seen)}

    def op_status_history(self, req):
        with self.lock:
            return {"ok": True, "history": [(t, None if s is None else b64(s))
                                            for t, s in self.status_history]}

    def op_dump(self, req):
        out = {"ok": True}
        for name in ("state", "syslog", "mqueue", "status_history"):
            out[name] = getattr(self, "op_" + name)({})
        with self.lock:
            out["messages"] = {str(n): [b64(m) for m in msgs]
                               for n, msgs in self.messages.items()}
        return out

    def end_product(self):
        with self.lock:
            proc, running = self.proc, self.returncode is None
        if proc is not None and running:
            self.send_signal(signal.SIGKILL)
            self.wait_exit(5)

    def op_shutdown(self, req):
        # The serving loop stops once the answer is sent (handle): stopping it here let the
        # agent end before the caller had its answer.
        self.end_product()
        return {"ok": True}

    def serve(self):
        path = self.config["control"]
        try:
            os.unlink(path)
        except FileNotFoundError:
            pass
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(path)
        server.listen(16)
        server.settimeout(0.2)
        # Ready: the launcher waits for this file before it speaks to the socket.
        with open(os.path.join(self.ctl, "agent.ready"), "w") as f:
            f.write(str(os.getpid()))
        while not self.stop.is_set():
            try:
                conn, _ = server.accept()
            except socket.timeout:
                continue
            threading.Thread(target=self.handle, args=(conn,), daemon=True).start()
        server.close()

    def handle(self, conn):
        with conn:
            conn.settimeout(None)
            data = b""
            while not data.endswith(b"\n"):
                chunk = conn.recv(65536)
                if not chunk:
                    return
                data += chunk
            req = {}
            try:
                req = json.loads(data)
                handler = getattr(self, "op_" + req["op"], None)
                resp = handler(req) if handler else {"ok": False, "error": "unknown op"}
            except Exception as e:  # a bad request must not take the device down
                resp = {"ok": False, "error": "%s: %s" % (type(e).__name__, e)}
            conn.sendall(json.dumps(resp).encode() + b"\n")
        if isinstance(req, dict) and req.get("op") == "shutdown":
            self.stop.set()


def _pump(a, b):
    try:
        while True:
            data = a.recv(65536)
            if not data:
                break
            b.sendall(data)
    except OSError:
        pass
    finally:
        for s in (a, b):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def relay(a, b):
    """Copies bytes both ways between two connected sockets until either side closes."""
    threading.Thread(target=_pump, args=(a, b), daemon=True).start()
    threading.Thread(target=_pump, args=(b, a), daemon=True).start()


def forward_vnc(listen_path, port):
    """Carries connections from a host-visible socket to Qt's VNC server inside."""
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        os.unlink(listen_path)
    except FileNotFoundError:
        pass
    server.bind(listen_path)
    server.listen(4)

    def accept_loop():
        while True:
            conn, _ = server.accept()
            try:
                inner = socket.create_connection(("127.0.0.1", port), timeout=5)
                inner.settimeout(None)
            except OSError:
                conn.close()
                continue
            relay(conn, inner)

    threading.Thread(target=accept_loop, daemon=True).start()


def main():
    with open(sys.argv[1]) as f:
        config = json.load(f)
    os.makedirs("/tmp/runtime-root", mode=0o700, exist_ok=True)
    agent = Agent(config)
    agent.setup()
    if config.get("vnc_forward"):
        forward_vnc(config["vnc_forward"], config["vnc_port"])

    if config["mode"] == "exec":
        # The control socket serves the running binary too (the touch line, the sensor).
        threading.Thread(target=agent.serve, daemon=True).start()
        # A handler, not SIG_IGN: an ignored signal would stay ignored in the child.
        signal.signal(signal.SIGINT, lambda signum, frame: None)
        try:
            proc = subprocess.Popen(config["argv"], env=config["env"],
                                    cwd=config.get("cwd", "/"))
        except OSError as e:
            print("dorix-sim: cannot run %s: %s" % (config["argv"][0], e), file=sys.stderr)
            sys.exit(127)
        rc = proc.wait()
        sys.exit(rc if rc >= 0 else 128 - rc)

    def on_term(signum, frame):
        agent.end_product()
        agent.stop.set()
    signal.signal(signal.SIGTERM, on_term)
    signal.signal(signal.SIGINT, lambda signum, frame: None)
    if config.get("autostart"):
        agent.launch()
    agent.serve()


if __name__ == "__main__":
    main()
