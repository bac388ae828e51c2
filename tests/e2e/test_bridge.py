# SPDX-License-Identifier: MIT
"""The command bridge of the real process in the device sandbox: commands on "/DorixCmdQ" and
presence records from "/dev/flexio/input" reach the page's handleSignal, switch the display layers
of "/dev/fb/2", reload the configuration and go on to the snapshot queue; leftovers and odd queues
are survived; the process ends cleanly."""

import os
import signal

import pytest

# The page logs every text it is handed, with the configuration value "probe" as it reads it.
PAGE = """import QtQuick 2.0
Item {
    width: 640; height: 480
    function handleSignal(data) {
        console.log("signal:[" + data + "] probe=" + plimConfig.getStr("probe"))
    }
}
"""

def signals(dev):
    """Texts the page was handed, in order, without the sync texts."""
    out = []
    for line in dev.page_log():
        if line.startswith("signal:["):
            text = line[len("signal:["):line.rindex("] probe=")]
            if not text.startswith("sync-"):
                out.append(text)
    return out


class Syncer:
    """Sends "qml sync-N" and waits until the page has it: the bridge interprets in order, so
    everything sent before has been acted on, display-layer switches included. It waits for the
    sync's log line too, so that every line logged before it has been recorded."""

    def __init__(self, dev):
        self.dev, self.n = dev, 0

    def __call__(self, timeout=10):
        self.n += 1
        tag = "sync-%d" % self.n
        self.dev.send_cmd(b"qml " + tag.encode())
        self.dev.wait_page_log(lambda line: line.startswith("signal:[%s]" % tag), timeout)
        self.dev.wait_syslog("[bridge] recv cmd: <qml %s>" % tag, timeout)


def bridge_device(make_device, **kwargs):
    kwargs.setdefault("pages", {"main.qml": PAGE})
    kwargs.setdefault("ui_conf", "probe = old\n")
    return make_device(**kwargs)


TEXTS = [
    (b"call start", ["call start"]),
    (b"call stop", ["call stop"]),
    (b"call connect", ["call connect"]),
    (b"call", []),                              # right after "call connect": still nothing
    (b"callXstart", ["call start"]),
    (b"call started", ["call start"]),
    (b"call stop\0", ["call stop"]),
    (b"call\0start", []),
    (b"call ring", []),
    (b"media video start", ["video start"]),
    (b"media video stop", ["video stop"]),
    (b"media video", []),
    (b"media audio start", []),
    (b"trans 0", []),
    (b"trans 1", []),
    (b"config reload", []),
    (b"quit", []),
    (b"", []),
    (b"qml call error", ["call error"]),
    (b"qml", [""]),
    (b"qml ", [""]),
    (b"qml:hello world", ["hello world"]),
    (b"qml " + b"x" * 59 + b"!", ["x" * 59 + "!"]),
]


def test_texts_reach_the_page_in_order_and_every_message_is_logged(make_device):
    dev = bridge_device(make_device)
    dev.start()
    sync = Syncer(dev)
    expected = []
    for message, texts in TEXTS:
        dev.send_cmd(message)
        expected += texts
    sync()
    assert signals(dev) == expected

    debug = [message for level, message in dev.syslog()
             if level == 7 and message.startswith("[bridge] recv cmd:")]
    logged = ["[bridge] recv cmd: <%s>" % m.split(b"\0")[0].decode() for m, _ in TEXTS if m]
    assert debug[:len(logged)] == logged


@pytest.mark.parametrize("video_mode, hangup, start_shows, trans0_shows", [
    ("1", "0", "video", "corner"),
    ("1", "1", "corner", "video"),
    ("1", "2", "corner", "video"),
    ("1", None, "video", "corner"),
    ("0", "0", "osd", "osd"),
    ("0", "1", "osd", "osd"),
    ("2", "0", "osd", "osd"),
    (None, "0", "osd", "osd"),
])
def test_display_layers_follow_video_and_trans_commands(make_device, video_mode, hangup,
                                                        start_shows, trans0_shows):
    ui_conf = "probe = old\n" + ("ui.call.hangup = %s\n" % hangup if hangup else "")
    user_conf = "video.call.mode = %s\n" % video_mode if video_mode else None
    dev = bridge_device(make_device, ui_conf=ui_conf, user_conf=user_conf)
    dev.start()
    # The splash ends by switching to the interface on its own, a second or more after
    # start-up; the bridge's switches are judged after that.
    dev.wait_attr("osd")
    sync = Syncer(dev)

    steps = [(b"media video start", start_shows), (b"media video stop", "osd"),
             (b"trans 0", trans0_shows), (b"trans 2", trans0_shows), (b"trans x", trans0_shows),
             (b"trans 1", "osd"), (b"trans 0", trans0_shows), (b"trans 10", "osd"),
             (b"media video start", start_shows), (b"trans 01", trans0_shows),
             (b"call stop", trans0_shows), (b"media video stop", "osd")]
    for message, shows in steps:
        dev.send_cmd(message)
        sync()
        assert dev.attr_state() == shows, message
    assert signals(dev) == ["video start", "video stop", "video start", "call stop",
                            "video stop"]


def test_config_reload_shows_a_replaced_ui_conf_only_afterwards(make_device):
    dev = bridge_device(make_device)
    dev.start()
    sync = Syncer(dev)

    dev.replace("/apps/curapp/user/ui.conf", "probe = new\n")
    dev.send_cmd(b"qml before")
    # The page reads the configuration when its handler runs on the GUI thread, while the bridge
    # thread goes on to the next message: the reload must wait until the page has had "before".
    sync()
    dev.send_cmd(b"config reload")
    dev.send_cmd(b"qml after")
    sync()
    got = [line for line in dev.page_log() if not line.startswith("signal:[sync-")]
    assert got == ["signal:[before] probe=old", "signal:[after] probe=new"]

    # "page refresh" reloads before the page is told, so its handler already sees the change.
    dev.replace("/apps/curapp/user/ui.conf", "probe = newer\n")
    dev.send_cmd(b"qml page refresh")
    sync()
    assert "signal:[page refresh] probe=newer" in dev.page_log()
    assert (7, "[bridge] recv cmd: <config reload>") in dev.syslog()


def test_presence_records_reach_the_page_and_the_snapshot_queue(make_device):
    dev = bridge_device(make_device)
    dev.start()
    sync = Syncer(dev)

    dev.write_sensor(b"a1a0")
    dev.wait_page_log("signal:[pres stop]")
    dev.wait_queue_message(5, b"snapshot pres")
    dev.write_sensor(b"a0a")        # the odd trailing byte is dropped with its read
    dev.wait_page_log(lambda line: signals(dev).count("pres stop") == 2)
    dev.write_sensor(b"1a")         # not a record of its own, nor the end of the one before
    dev.write_sensor(b"b1")         # records of other kinds are skipped
    dev.write_sensor(b"aZ")
    dev.wait_page_log(lambda line: signals(dev).count("pres start") == 2)
    sync()
    assert signals(dev) == ["pres start", "pres stop", "pres stop", "pres start"]
    # The bridge thread sent each snapshot message before it took the sync; the sandbox reads
    # the queue to its end when asked.
    assert dev.queue_messages(5) == [b"snapshot pres", b"snapshot pres"]


def test_leftover_messages_are_dropped_unread_and_unlogged(make_device):
    dev = bridge_device(make_device, user_conf="video.call.mode = 1\n")
    dev.start_sandbox()
    dev.create_queue("/DorixCmdQ", maxmsg=10, msgsize=64, read=False)
    for old in (b"call start", b"qml old", b"media video start"):
        dev.send_cmd(old)
    dev.start()
    dev.send_cmd(b"qml new")
    Syncer(dev)()
    assert signals(dev) == ["new"]
    received = [m for _, m in dev.syslog() if m.startswith("[bridge] recv cmd:")]
    assert received[0] == "[bridge] recv cmd: <qml new>"
    assert not any(old in m for m in received for old in ("<call start>", "<qml old>",
                                                           "<media video start>"))


def test_queue_left_with_longer_messages_loses_nothing(make_device):
    dev = bridge_device(make_device)
    dev.start_sandbox()
    dev.create_queue("/DorixCmdQ", maxmsg=4, msgsize=256, read=False)
    dev.send_cmd(b"qml old" + b" " * 200)
    dev.start()
    head = b"qml " + b"z" * 60
    dev.send_cmd(head + b"w" * 150)
    dev.send_cmd(b"call start")
    dev.send_cmd(b"qml " + b"y" * 250)
    Syncer(dev)()
    assert signals(dev) == ["z" * 60, "call start", "y" * 60]
    assert dev.queue_attr("/DorixCmdQ")["curmsgs"] == 0
    assert (7, "[bridge] recv cmd: <%s>" % head.decode()) in dev.syslog()


def test_queue_is_created_as_deep_as_the_system_allows(make_device):
    # A fresh IPC namespace allows 10 messages a queue without CAP_SYS_RESOURCE.
    dev = bridge_device(make_device)
    dev.start()
    attr = dev.queue_attr("/DorixCmdQ")
    assert (attr["maxmsg"], attr["msgsize"]) == (10, 64)
    # More commands than it holds at once, as fast as it takes them.
    for i in range(40):
        dev.send_cmd(b"qml %d" % i)
    Syncer(dev)()
    assert signals(dev) == [str(i) for i in range(40)]
    bridge_lines = [(level, m) for level, m in dev.syslog()
                    if m.startswith("[bridge]") and "recv cmd" not in m]
    assert bridge_lines == [(6, "[bridge] cmd queue created with 10 messages, the system limit")]


def test_missing_presence_sensor_costs_no_command(make_device):
    dev = bridge_device(make_device, sensor=False)
    dev.start()
    dev.send_cmd(b"call start")
    dev.send_cmd(b"qml still here")
    Syncer(dev)()
    assert signals(dev) == ["call start", "still here"]
    assert (3, "[bridge] cannot open presence sensor device") in dev.syslog()


@pytest.mark.parametrize("busy", [False, True], ids=["idle", "after-commands"])
def test_sigterm_ends_the_process_cleanly(make_device, busy):
    dev = bridge_device(make_device)
    dev.start()
    if busy:
        for i in range(30):
            dev.send_cmd(b"qml %d" % i)
        dev.write_sensor(b"a1")
        dev.wait_page_log("signal:[29]")
        # Everything handled, so that the stop finds the bridge waiting in its poll.
        dev.wait_page_log("signal:[pres start]")
    assert dev.stop(signal.SIGTERM, timeout=15) == 0
    assert not dev.killed_after_timeout
    # Woken by its own "quit", not by the poll's time-out (which ends the loop as well, a second
    # later): only the message makes the bridge log it.
    assert (7, "[bridge] recv cmd: <quit>") in dev.syslog()


def soak(dev, commands, presence_every=97):
    """`commands` texts mixed with presence records: every one arrives, in order, and the
    process's memory does not grow with them."""
    sync = Syncer(dev)
    warmup = 2000
    records = []
    rss = None
    for i in range(commands):
        if i == warmup:
            sync(timeout=60)
            rss = dev.rss_kb()
        dev.send_cmd(b"qml %d" % i, timeout=30)
        if i % presence_every == 0:
            record = b"a1" if len(records) % 2 == 0 else b"a0"
            dev.write_sensor(record)
            records.append(record)
    sync(timeout=120)
    texts = signals(dev)
    presence = [t for t in texts if t.startswith("pres ")]
    assert [t for t in texts if not t.startswith("pres ")] == [str(i) for i in range(commands)]
    assert presence == ["pres start" if r == b"a1" else "pres stop" for r in records]
    grown = dev.rss_kb() - rss
    print("rss %d KiB after %d messages, %+d KiB over the next %d" % (rss, warmup, grown,
                                                                       commands - warmup))
    # Allocator and Qt caches settle within a few hundred KiB; a leak per message would show
    # as megabytes over this many. A sanitizer's allocator keeps freed memory in quarantine, so
    # there LeakSanitizer speaks for leaks instead.
    if not os.environ.get("DORIX_SANITIZE"):
        assert grown < 2048, "rss grew by %d KiB over %d messages" % (grown, commands - warmup)


def test_soak_ten_thousand_commands(make_device):
    dev = bridge_device(make_device)
    dev.start()
    soak(dev, 10000)


# About 40 s on an idle machine, over two minutes on a loaded one: run on request with
# DORIX_SOAK=1 (ctest -R e2e_bridge, or pytest -k soak).
@pytest.mark.skipif(not os.environ.get("DORIX_SOAK"),
                    reason="long soak: set DORIX_SOAK=1 to run it")
def test_soak_hundred_thousand_commands(make_device):
    dev = bridge_device(make_device)
    dev.start()
    soak(dev, 100000)
