# SPDX-License-Identifier: MIT
"""The pages' sound service in the real process: click sounds as they reach the sandbox's PCM "ui"
(a `file` PCM whose capture is complete once the process has closed its stream, so every check of
the samples follows dev.stop()), and the speaker volume through the amixer stand-in and the phone
queue. The page acts on the texts the test sends with "qml <text>" on /DorixCmdQ."""

import struct

import pytest

SILENCE = b"\0\0" * 160

PAGE = """import QtQuick 2.0
Item {
    width: 640; height: 480
    function handleSignal(data) {
        var text = "" + data
        if (text.indexOf("vol:") === 0) {
            plimMedia.setSpeakerVolume(text.substring(4))
            console.log("volume done: [" + text.substring(4) + "]")
        } else if (text.indexOf("set:") === 0) {
            plimMedia.setClickSound(text.substring(4))
            console.log("set done: " + text.substring(4))
        } else if (text.indexOf("play:") === 0) {
            var n = parseInt(text.substring(5))
            for (var i = 0; i < n; i++)
                plimMedia.playClickSound()
            console.log("played: " + n)
        }
    }
    Component.onCompleted: {
        %s
        console.log("page ready")
    }
}
"""

CLICK = "/apps/uiapp/user/click.wav"
OTHER = "/apps/uiapp/user/other.wav"


def chunk(ident, body, declared=None):
    return ident + struct.pack("<I", len(body) if declared is None else declared) + body


def wav(samples, rate=8000, tag=1):
    fmt = struct.pack("<HHIIHH", tag, 1, rate, rate * 2, 2, 16)
    data = struct.pack("<%dh" % len(samples), *samples)
    inner = b"WAVE" + chunk(b"fmt ", fmt) + chunk(b"data", data)
    return b"RIFF" + struct.pack("<I", len(inner)) + inner


def sound(n, seed=1):
    """n distinct samples, none of them zero."""
    return [((i * 37 + seed * 1000) % 30000 + 1) * (-1 if i % 2 else 1) for i in range(n)]


def pcm(samples):
    return struct.pack("<%dh" % len(samples), *samples)


def click_of(samples):
    """What one click leaves in the capture: the sound, then one 160-sample block of silence."""
    return pcm(samples) + SILENCE


def start(make_device, on_completed="", files=None, **kwargs):
    dev = make_device(pages={"main.qml": PAGE % on_completed}, files=files or {}, **kwargs)
    dev.start()
    dev.wait_page_log("page ready")
    return dev


def command(dev, text, answer, timeout=10):
    """Sends "qml <text>" and waits for one more page log line holding `answer`."""
    def seen():
        return sum(answer in line for line in dev.page_log())

    before = seen()
    dev.send_cmd(b"qml " + text.encode("latin-1"))
    dev.wait_until(lambda: seen() > before, timeout=timeout,
                   what="the page's answer %r to %r" % (answer, text), detail=dev.page_log)


def tone_thread(dev):
    """The tone thread's state (see Device.thread_states)."""
    tones = [t for t in dev.thread_states().values() if t["name"] == "tone"]
    assert len(tones) == 1, dev.thread_states()
    return tones[0]


def tone_waiting(dev, after=-1, timeout=10):
    """Waits until the tone thread sleeps on its signal, having gone to sleep more than `after`
    times; returns that count. The thread waits for a request nowhere else."""
    def waiting():
        tone = tone_thread(dev)
        if tone["state"] == "S" and "futex" in tone["wchan"] and tone["sleeps"] > after:
            return (tone["sleeps"],)    # may be 0
        return None

    return dev.wait_until(waiting, timeout=timeout, what="the tone thread to wait for a request",
                          detail=lambda: tone_thread(dev))[0]


def play_and_wait(dev, count=1):
    """Requests `count` clicks and waits until the tone thread has taken them and waits again."""
    idle = tone_waiting(dev)
    command(dev, "play:%d" % count, "played: %d" % count)
    tone_waiting(dev, after=idle)


# ---- click sound --------------------------------------------------------------------------------

def test_click_writes_sound_then_silence_once(make_device):
    samples = sound(400)
    dev = start(make_device, files={CLICK: wav(samples)})
    command(dev, "set:" + CLICK, "set done")
    # The end finds the tone thread idle after its click: ending must not play it once more.
    play_and_wait(dev)
    assert dev.stop() == 0
    assert dev.pcm_output() == click_of(samples)


def test_request_before_first_sound_is_dropped(make_device):
    dev = start(make_device,
                on_completed='plimMedia.playClickSound(); plimMedia.setClickSound("%s")' % CLICK,
                files={CLICK: wav(sound(400))})
    assert dev.stop() == 0
    assert dev.pcm_output() == b""


def test_quick_requests_play_whole_clicks(make_device):
    # The sandbox's PCM takes a click at once, so the process cannot be caught in the middle of
    # one from here; that three requests during a click give one more is shown by the unit test
    # that holds a write. Here: back-to-back requests leave only whole clicks, one per request
    # at most, each the sound and its silence, never interleaved.
    samples = sound(400)
    dev = start(make_device, files={CLICK: wav(samples)})
    command(dev, "set:" + CLICK, "set done")
    command(dev, "play:3", "played: 3")
    assert dev.stop() == 0
    assert dev.pcm_output() in [click_of(samples) * n for n in (1, 2, 3)]


def test_short_data_body_plays_what_the_file_holds(make_device):
    samples = sound(150)
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
    inner = b"WAVE" + chunk(b"fmt ", fmt) + chunk(b"data", pcm(samples), declared=1 << 30)
    dev = start(make_device, files={CLICK: b"RIFF" + struct.pack("<I", 36) + inner})
    command(dev, "set:" + CLICK, "set done")
    command(dev, "play:1", "played: 1")
    assert dev.stop() == 0
    assert dev.pcm_output() == click_of(samples)


def test_second_sound_replaces_first_on_one_thread(make_device):
    first, second = sound(400, 1), sound(200, 2)
    dev = start(make_device, files={CLICK: wav(first), OTHER: wav(second)})
    command(dev, "set:" + CLICK, "set done: " + CLICK)
    threads = len(dev.threads())
    play_and_wait(dev)
    command(dev, "set:" + OTHER, "set done: " + OTHER)
    assert len(dev.threads()) == threads
    play_and_wait(dev)
    assert dev.stop() == 0
    # Both clicks whole, in order, on the one stream.
    assert dev.pcm_output() == click_of(first) + click_of(second)


@pytest.mark.parametrize("files, path, message", [
    ({}, "/apps/uiapp/user/missing.wav", "cannot open file </apps/uiapp/user/missing.wav>\n"),
    ({CLICK: b"not a sound at all"}, CLICK, "cannot parse header\n"),
    ({CLICK: wav(sound(400), rate=44100)}, CLICK, "cannot parse header\n"),
    ({CLICK: wav(sound(400), tag=3)}, CLICK, "cannot parse header\n"),
    ({CLICK: wav(sound(80001))}, CLICK,
     "sound too long <%s>: more than 80000 samples\n" % CLICK),
], ids=["missing", "not WAV", "44.1 kHz", "float", "too long"])
def test_unusable_sound_file_plays_nothing(make_device, files, path, message):
    dev = start(make_device, files=files)
    command(dev, "set:" + path, "set done")
    command(dev, "play:1", "played: 1")
    assert dev.stop() == 0
    assert message in dev.stdout()
    assert dev.pcm_output() == b""


# ---- speaker volume -----------------------------------------------------------------------------

@pytest.mark.parametrize("level, mixer", [("0", "0"), ("5", "107"), ("10", "255")])
def test_volume_sets_mixer_and_tells_phone(make_device, level, mixer):
    dev = start(make_device)
    command(dev, "vol:" + level, "volume done")
    assert dev.wait_queue_message(0, b"spkvol " + level.encode()) == b"spkvol " + level.encode()
    assert dev.amixer_calls() == [["set", "uivol", mixer]]
    assert dev.queue_messages(0) == [b"spkvol " + level.encode()]
    assert dev.stop() == 0
    assert "setSpeakerVolume" not in dev.stdout()


@pytest.mark.parametrize("level, message", [
    ("11", "Out of bounds input params for setSpeakerVolume\n"),
    ("-1", "Out of bounds input params for setSpeakerVolume\n"),
    ("", "Wrong input params for setSpeakerVolume\n"),
    ("abc", "Wrong input params for setSpeakerVolume\n"),
    ("5;reboot", "Wrong input params for setSpeakerVolume\n"),
])
def test_volume_refuses_bad_level(make_device, level, message):
    dev = start(make_device)
    command(dev, "vol:" + level, "volume done: [%s]" % level)
    # A good level afterwards marks the point by which anything the bad one sent would be seen.
    command(dev, "vol:7", "volume done: [7]")
    dev.wait_queue_message(0, b"spkvol 7")
    assert dev.queue_messages(0) == [b"spkvol 7"]
    assert dev.amixer_calls() == [["set", "uivol", "152"]]
    assert dev.stop() == 0
    assert dev.stdout().count(message) == 1


def test_volume_sent_to_phone_when_mixer_fails(make_device):
    dev = start(make_device, amixer_fails=True)
    command(dev, "vol:3", "volume done")
    assert dev.wait_queue_message(0, b"spkvol 3") == b"spkvol 3"
    assert dev.amixer_calls() == [["set", "uivol", "76"]]
