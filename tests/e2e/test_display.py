# SPDX-License-Identifier: MIT
"""The display layers at start-up and shutdown: the real process in the device sandbox, judged by
the attribute window "/dev/fb/2" and the splash video layer "/dev/fb3" that it leaves behind."""

import errno
import os

PAGE = """import QtQuick 2.0
Item {
    width: 640; height: 480
    function handleSignal(data) { console.log("signal:" + data) }
}
"""

LINE = 336                  # longer than the 320 bytes of a row, so rows are addressed by it
FILL = 0xEE                 # what the sandbox fills the window with before the process starts
FRAME = 4096


def frames():
    """Three splash frames that differ in every byte."""
    return {n: bytes([0x80, 0x10 + 0x30 * n, 0x80, 0x11 + 0x30 * n]) * (FRAME // 4)
            for n in (1, 2, 3)}


def device(make_device):
    return make_device(pages={"main.qml": PAGE}, ui_conf="ui.page.home = main\n",
                       splash=frames(), fb=dict(line_length=LINE))


def test_splash_on_video_then_interface(make_device):
    dev = device(make_device)
    dev.start(wait_ready=False)

    # Follow the window from the start. It is read before the status file, so a window that
    # already shows the interface must come with "ok" (written before the splash is stopped,
    # which switches a second later at the earliest).
    states = []

    def interface_shown():
        state = dev.attr_state()
        ready = dev.status_file() == b"ok"
        assert not (state == "osd" and not ready), "interface shown before start-up ended"
        if not states or states[-1] != state:
            states.append(state)
        assert dev.exit_status() is None, dev.stderr()
        return ready and state == "osd"

    dev.wait_until(interface_shown, timeout=30, what="the interface after the splash",
                   detail=lambda: states)

    settled = [s for s in states if s != "mixed"]
    assert settled[-1] == "osd", states
    # Full video while the splash shows, the interface after it; nothing else, no way back.
    assert "video" in settled, states
    order = {"fill": 0, "video": 1, "osd": 2}
    assert [order[s] for s in settled] == sorted(order[s] for s in settled), states

    beyond = dev.attr_beyond_mapped()
    assert beyond == bytes([FILL]) * len(beyond)
    assert dev.read("/dev/fb3")[:FRAME] in frames().values()
    # Two switches of the window and no more: full video at start-up, the interface after.
    puts = [line for line in dev.fb_log() if line.startswith("FBIOPUT_VSCREENINFO /dev/fb/2")]
    assert len(puts) == 2, puts
    for line in puts:
        assert " xres=640 yres=480 " in line and "yres_virtual=960" in line \
            and line.endswith("bits_per_pixel=4"), line


def test_shutdown_while_splash_still_runs(make_device):
    """Stopped right after start-up, while the splash thread still sleeps towards its switch:
    the process ends cleanly, the thread having made its switch first."""
    dev = device(make_device)
    dev.start(wait_ready=True)
    assert dev.stop(timeout=15) == 0
    assert not dev.killed_after_timeout
    assert dev.attr_state() == "osd"
    assert "QThread: Destroyed while thread is still running" not in dev.stderr()


def test_only_first_frame(make_device):
    """With frames 2 and 3 missing, frame 1 stays on the video layer and start-up is quiet."""
    dev = make_device(pages={"main.qml": PAGE}, ui_conf="ui.page.home = main\n",
                      splash={1: frames()[1]}, fb=dict(line_length=LINE))
    dev.start(wait_ready=True)
    dev.wait_attr("osd")
    assert dev.read("/dev/fb3")[:FRAME] == frames()[1]
    assert "Encodedecode Error" not in dev.stderr()



class HeldFrame:
    """A splash frame file that is a pipe: the splash thread, which reads its frames with plain
    blocking reads, waits in it until the test hands the frame over, and so does not come to the
    hand-over to the interface that follows its last frame."""

    def __init__(self, dev, number):
        self.path = dev.sandbox.host_path("/opt/zabu/data/splash%d.yuv" % number)
        os.mkfifo(self.path)

    def wait_reader(self, dev, timeout=15):
        def opened():
            try:
                return (os.open(self.path, os.O_WRONLY | os.O_NONBLOCK),)
            except OSError as e:
                if e.errno != errno.ENXIO:
                    raise
                return None
        return dev.wait_until(opened, timeout=timeout,
                              what="the splash to reach its held frame")[0]

    @staticmethod
    def release(fd, frame):
        os.set_blocking(fd, True)
        os.write(fd, frame)
        os.close(fd)


def test_video_switched_before_the_splash_ends_stays(make_device):
    """A call's video that starts right after start-up, while the splash still waits to hand the
    screen to the interface, is newer than that hand-over: the splash leaves it alone."""
    splash = frames()
    dev = make_device(pages={"main.qml": PAGE}, ui_conf="ui.call.hangup = 1\n",
                      user_conf="video.call.mode = 1\n", splash={1: splash[1], 3: splash[3]},
                      fb=dict(line_length=LINE))
    held = HeldFrame(dev, 2)
    dev.start(wait_ready=True)
    # The splash thread has left frame 1 and waits in frame 2: its hand-over is still to come.
    writer = held.wait_reader(dev)
    dev.send_cmd(b"media video start")

    def puts():
        return [l for l in dev.fb_log() if l.startswith("FBIOPUT_VSCREENINFO /dev/fb/2")]

    dev.wait_attr("corner", timeout=10)
    # Start-up's switch and the bridge's.
    assert len(puts()) == 2, puts()
    HeldFrame.release(writer, splash[2])
    # Shutdown waits for the splash thread, and so for its hand-over a second after the frame:
    # whatever that did to the window is there once the process has ended.
    assert dev.stop() == 0
    assert dev.read("/dev/fb3")[:FRAME] == splash[2]
    assert dev.attr_state() == "corner"
    assert len(puts()) == 2, puts()
