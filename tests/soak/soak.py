#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Soak of the real process in the device sandbox, run by hand (not by CI).

For --minutes (10 by default) it feeds the interface a seeded mix of what the terminal sees:
numbered "qml" texts that the page logs, the phone process's call and video commands, presence
records on the sensor, click-sound plays, address-book searches, and configuration changes (edits
of ui.conf in place, replacements followed by "qml page refresh", "config reload"). It then stops
the process with SIGTERM and prints what was sent and what the page received, the clicks
requested and played, and the process's memory at the start and the end.

It exits with 1 when anything was lost, duplicated, reordered or answered wrongly, when a click
reached the sound device damaged, or when the process did not end cleanly with status 0.

    /usr/bin/python3 tests/soak/soak.py --build build/qt6 [--minutes 10] [--rate 200] [--seed 1]
"""

import argparse
import collections
import os
import random
import shutil
import struct
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "sim"))

from dorixsim import Device, WaitTimeout, wait_until  # noqa: E402

UI_CONF = "/apps/curapp/user/ui.conf"
BOOK = "/apps/uiapp/user/book.txt"
CLICK = "/apps/uiapp/user/click.wav"

# Every numbered text "<n> <op> [arg]" is answered with "got <n> <op> <result>"; any other text
# the page is handed is logged as "other <text>".
PAGE = r"""import QtQuick 2.0
import vond.plim 1.0
Item {
    width: 640; height: 480
    PlimAddrModel { id: book }
    Component.onCompleted: {
        plimMedia.setClickSound("%s")
        console.log("ready " + book.loadFromFile("%s"))
    }
    function handleSignal(data) {
        var text = "" + data
        var m = /^(\d+) (\S+) ?(.*)$/.exec(text)
        if (!m) {
            console.log("other " + text)
            return
        }
        var result = ""
        if (m[2] === "click") {
            plimMedia.playClickSound()
        } else if (m[2] === "search") {
            book.updateAddress(m[3])
            result = book.getCurrentCount()
        } else if (m[2] === "conf") {
            result = plimConfig.getStr("soak.value")
        }
        console.log("got " + m[1] + " " + m[2] + " " + result)
    }
}
""" % (CLICK, BOOK)

NAMES = ["Main Gate", "Side Gate", "Garage", "Reception", "Post Room"]
SEARCHES = {"": 5, "ga": 3, "gate": 2, "GATE": 2, "r": 2, "re": 1, "post room": 0, "x": 0}
PHONE = {b"call start": "call start", b"call stop": "call stop", b"call connect": "call connect",
         b"media video start": "video start", b"media video stop": "video stop"}

# A click of 800 samples (five whole periods); in the capture each play leaves it and one
# 160-sample block of silence.
SOUND = [int(8000 * ((i // 8) % 2 * 2 - 1)) + i % 50 for i in range(800)]
CLICK_PCM = struct.pack("<%dh" % len(SOUND), *SOUND) + b"\0\0" * 160
BLOCK = 320


def wav(samples):
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
    data = struct.pack("<%dh" % len(samples), *samples)
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
            + b"data" + struct.pack("<I", len(data)) + data)
    return b"RIFF" + struct.pack("<I", len(body)) + body


class PageLog:
    """Reads the page's console lines as they are appended to the process's stderr."""

    def __init__(self, dev):
        self.path = dev.sandbox.ctl_path("stderr")
        self.offset, self.rest, self.lines, self.seen = 0, b"", [], set()

    def poll(self):
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            data = f.read()
        self.offset += len(data)
        *complete, self.rest = (self.rest + data).split(b"\n")
        new = [l[5:].decode("latin-1") for l in complete if l.startswith(b"qml: ")]
        self.lines += new
        self.seen.update(new)
        return self.lines

    def wait(self, line, timeout=60):
        wait_until(lambda: self.poll() is not None and line in self.seen, timeout=timeout,
                   what="the page to log %r" % line)


class Soak:
    def __init__(self, dev, seed):
        self.dev, self.log, self.rng = dev, PageLog(dev), random.Random(seed)
        self.serial = 0
        self.queue_texts = []       # what the page must receive from the queue, in order
        self.answers = {}           # serial -> the answer the page must log
        self.counts = collections.Counter()
        self.conf_value = "v0"
        self.presence = []

    def qml(self, op, arg=None, answer=""):
        self.serial += 1
        text = "%d %s" % (self.serial, op) + ("" if arg is None else " " + arg)
        self.dev.send_cmd(("qml " + text).encode(), timeout=30)
        self.queue_texts.append(("got", self.serial))
        self.answers[self.serial] = ("got %d %s %s" % (self.serial, op, answer)).rstrip()
        self.counts["qml " + op] += 1
        return self.serial

    def sync(self):
        serial = self.qml("sync")
        self.log.wait("got %d sync " % serial)

    def step(self):
        kind = self.rng.choices(
            ["ping", "phone", "presence", "click", "search", "edit", "replace", "reload"],
            [40, 15, 10, 10, 15, 3, 2, 5])[0]
        if kind == "ping":
            self.qml("ping", str(self.rng.randrange(10 ** 6)))
        elif kind == "phone":
            command = self.rng.choice(sorted(PHONE))
            self.dev.send_cmd(command, timeout=30)
            self.queue_texts.append(("other", PHONE[command]))
            self.counts["phone"] += 1
        elif kind == "presence":
            record = b"a1" if len(self.presence) % 2 == 0 else b"a0"
            self.dev.write_sensor(record)
            self.presence.append(record)
        elif kind == "click":
            self.qml("click")
            self.counts["clicks requested"] += 1
        elif kind == "search":
            text = self.rng.choice(sorted(SEARCHES))
            self.qml("search", text, SEARCHES[text])
        elif kind in ("edit", "replace"):
            # Everything sent so far has been read with the old value before the file changes.
            self.sync()
            self.conf_value = "v%d" % self.serial
            conf = "ui.page.home = main\nsoak.value = %s\n" % self.conf_value
            if kind == "edit":
                self.dev.write(UI_CONF, conf)   # same file: seen by the next lookup
            else:
                self.dev.replace(UI_CONF, conf)  # new file: seen after the reload
                self.dev.send_cmd(b"qml page refresh", timeout=30)
                self.queue_texts.append(("other", "page refresh"))
            self.counts["config " + kind] += 1
            self.qml("conf", None, self.conf_value)
        else:
            self.dev.send_cmd(b"config reload", timeout=30)
            self.counts["config reload"] += 1
            self.qml("conf", None, self.conf_value)

    def received(self):
        """What the page logged: queue-borne texts in order, and the presence texts."""
        queue, presence, wrong = [], [], []
        for line in self.log.poll():
            if line.startswith("got "):
                serial = int(line.split()[1])
                queue.append(("got", serial))
                if self.answers.get(serial) != line.rstrip():
                    wrong.append((line, self.answers.get(serial)))
            elif line in ("other pres start", "other pres stop"):
                presence.append(line[6:])
            elif line.startswith("other "):
                queue.append(("other", line[6:]))
        return queue, presence, wrong


def cpu_seconds(dev):
    fields = dev.proc_file("stat").rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--minutes", type=float, default=10.0)
    ap.add_argument("--rate", type=float, default=200.0,
                    help="events per second (0: as fast as the process takes them)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--build", help="build directory (else DORIX_BIN, DORIX_WEXO, DORIX_FBSTUB "
                                    "or DORIX_BUILD)")
    ap.add_argument("--keep", action="store_true", help="keep the sandbox's directory")
    args = ap.parse_args()
    if args.build:
        os.environ["DORIX_BUILD"] = args.build

    workdir = tempfile.mkdtemp(prefix="dorix-soak-")
    book = "".join("%s\t%d\n" % (name, 100 + i) for i, name in enumerate(NAMES))
    dev = Device(workdir, pages={"main.qml": PAGE}, user_conf="video.call.mode = 1\n",
                 ui_conf="ui.page.home = main\nsoak.value = v0\n",
                 files={BOOK: book, CLICK: wav(SOUND)})
    soak = Soak(dev, args.seed)
    problems = []
    try:
        dev.start()
        soak.log.wait("ready true")
        rss = [dev.rss_kb()]
        threads = [len(dev.threads())]
        print("soak: %.1f min, %s events/s, seed %d, %s" % (
            args.minutes, args.rate or "unpaced", args.seed, dev.sandbox.binary), flush=True)
        print("  start: VmRSS %d kB, %d threads" % (rss[0], threads[0]), flush=True)

        started = time.monotonic()
        end = started + args.minutes * 60
        next_report, events = started + 60, 0
        while time.monotonic() < end:
            soak.step()
            events += 1
            if args.rate:
                delay = started + events / args.rate - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
            if time.monotonic() >= next_report:
                next_report += 60
                rss.append(dev.rss_kb())
                print("  minute %d: %d events, VmRSS %d kB" % (
                    round((time.monotonic() - started) / 60), events, rss[-1]), flush=True)
        soak.sync()
        # The figures below are printed whether or not every record made it; the check of the
        # records after them says which.
        try:
            dev.wait_until(lambda: len(soak.received()[1]) >= len(soak.presence), timeout=30,
                           what="the page to receive every presence record", interval=0.1)
        except WaitTimeout:
            pass
        rss.append(dev.rss_kb())
        threads.append(len(dev.threads()))
        cpu = cpu_seconds(dev)
        elapsed = time.monotonic() - started
        status = dev.stop()
    finally:
        if dev.running:
            dev.stop()
        dev.close()

    queue, presence, wrong = soak.received()
    sent_presence = ["pres start" if r == b"a1" else "pres stop" for r in soak.presence]
    pcm = dev.pcm_output()
    played, rest = divmod(len(pcm), len(CLICK_PCM))
    snapshots = dev.queue_messages(5)

    print("  end: VmRSS %d kB, %d threads, %.1f s of CPU in %.1f s" % (
        rss[-1], threads[-1], cpu, elapsed))
    print("commands sent on /DorixCmdQ: %d (%s)" % (
        sum(n for k, n in soak.counts.items() if k not in ("clicks requested", "config edit")),
        ", ".join("%s %d" % kv for kv in sorted(soak.counts.items()))))
    print("texts for the page: sent %d, received %d" % (len(soak.queue_texts), len(queue)))
    print("presence records: sent %d, page received %d, snapshot requests %d" % (
        len(soak.presence), len(presence), len(snapshots)))
    print("clicks: requested %d, played %d (%d PCM blocks of 20 ms)" % (
        soak.counts["clicks requested"], played, len(pcm) // BLOCK))
    print("VmRSS: start %d kB, end %d kB (%+d kB), peak sampled %d kB" % (
        rss[0], rss[-1], rss[-1] - rss[0], max(rss)))
    print("exit status: %s" % status)

    if status != 0:
        problems.append("the process ended with status %s" % status)
    if queue != soak.queue_texts:
        sent, got = collections.Counter(soak.queue_texts), collections.Counter(queue)
        problems.append("texts for the page: %d lost, %d unexpected, %s" % (
            sum((sent - got).values()), sum((got - sent).values()),
            "order differs" if sent == got else "first lost %r" % (list(sent - got)[:1],)))
    if wrong:
        problems.append("%d wrong answers, first: %r" % (len(wrong), wrong[0]))
    if presence != sent_presence:
        problems.append("presence texts differ from the records sent")
    if snapshots != [b"snapshot pres"] * sent_presence.count("pres start"):
        problems.append("snapshot requests differ from the presence starts")
    if rest or pcm != CLICK_PCM * played:
        problems.append("the PCM capture is not a run of whole clicks")
    if not 0 < played <= soak.counts["clicks requested"]:
        problems.append("%d clicks played for %d requested"
                        % (played, soak.counts["clicks requested"]))
    if args.keep:
        print("sandbox kept in %s" % workdir)
    else:
        shutil.rmtree(workdir, ignore_errors=True)
    print("result: " + ("OK" if not problems else "FAILED\n  " + "\n  ".join(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
