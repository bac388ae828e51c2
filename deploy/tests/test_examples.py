# SPDX-License-Identifier: MIT
"""The example files of the device integration guide, loaded by the programs that read them on a
device: alsa-lib (asound.conf), tslib (ts.conf with pointercal, on a pseudo-terminal standing in
for the serial controller) and udev (the framebuffer rules, against a made-up sysfs in a
bubblewrap sandbox)."""

import os
import pty
import re
import select
import shutil
import subprocess
import termios
import time
import tty

import pytest

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")


def example(name):
    with open(os.path.join(EXAMPLES, name)) as f:
        return f.read()


# ---- asound.conf ---------------------------------------------------------------------------------

def alsa_home(tmp_path, text):
    """A home directory whose .asoundrc holds `text`: alsa-lib reads it after the system's files."""
    home = tmp_path / "home"
    home.mkdir()
    (home / ".asoundrc").write_text(text)
    return {**os.environ, "HOME": str(home), "XDG_CONFIG_HOME": str(home / ".config")}


def unbalanced(text):
    return text.replace("}", "", 1)


FILE_CARD = """
pcm.!ui_card {
    type file
    slave.pcm "null"
    file "/dev/null"
    format "raw"
}
"""


CARD = "Cannot get card index for 0"
CONTROL = "Cannot open CTL hw:0"


# Without a sound card, opening "ui" walks the chain until the first step that needs card 0: the
# shared playback device, or with that replaced by a file, the volume control that softvol makes.
@pytest.mark.skipif(not shutil.which("aplay"), reason="needs aplay (alsa-utils)")
@pytest.mark.skipif(os.path.exists("/dev/snd/controlC0"), reason="this machine has a sound card")
@pytest.mark.parametrize("edit, listed, stops_at", [
    (lambda t: t, True, [CARD]),
    (lambda t: t + FILE_CARD, True, [CARD, CONTROL]),
    (unbalanced, False, []),
    (lambda t: t.replace("type softvol", "type softvolume"), True, []),
], ids=["example", "card replaced", "brace missing", "unknown plugin"])
def test_asound_conf_defines_the_ui_pcm(tmp_path, edit, listed, stops_at):
    env = alsa_home(tmp_path, edit(example("asound.conf")))
    names = subprocess.run(["aplay", "-L"], env=env, capture_output=True, text=True)
    lines = names.stdout.split("\n")
    assert ("ui" in lines and "    dorix: click sound" in lines) == listed, \
        names.stdout + names.stderr
    opened = subprocess.run(["aplay", "-q", "-D", "ui", "-c1", "-r8000", "-fS16_LE", "-traw",
                             "/dev/null"], env=env, capture_output=True, text=True)
    assert opened.returncode != 0
    assert [m for m in (CARD, CONTROL) if m in opened.stderr] == stops_at, opened.stderr


# ---- ts.conf and pointercal ----------------------------------------------------------------------

RAW_MAX = 2047


def touchkit_packet(x, y, touched):
    return bytes([0x80 | touched, (x >> 7) & 0x0F, x & 0x7F, (y >> 7) & 0x0F, y & 0x7F])


class TsPrint:
    """tslib's ts_print reading a pseudo-terminal as the controller's serial line."""

    def __init__(self, tmp_path, ts_conf, pointercal):
        conf = tmp_path / "ts.conf"
        conf.write_text(ts_conf)
        cal = tmp_path / "pointercal"
        cal.write_text(pointercal)
        self.master, slave = pty.openpty()
        tty.setraw(self.master)
        env = {**os.environ, "TSLIB_TSDEVICE": os.ttyname(slave), "TSLIB_CONFFILE": str(conf),
               "TSLIB_CALIBFILE": str(cal)}
        os.close(slave)
        self.proc = subprocess.Popen(["stdbuf", "-oL", "ts_print"], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.out = b""
        # touchkit sets the line up at its first read and drops what was queued before: wake it
        # with one byte and wait until its settings are on the line.
        os.write(self.master, b"\x00")
        deadline = time.monotonic() + 10
        while termios.tcgetattr(self.master)[0] != termios.IGNBRK | termios.IGNPAR:
            assert self.proc.poll() is None, self.proc.stderr.read().decode()
            assert time.monotonic() < deadline, "touchkit never set the line up"
            select.select([self.proc.stdout], [], [], 0.01)

    def touch(self, x, y, touched):
        os.write(self.master, touchkit_packet(x, y, touched))

    def wait_samples(self, count, timeout=10):
        """The first `count` samples printed: (x, y, pressure) each."""
        deadline = time.monotonic() + timeout
        pattern = re.compile(rb"^\s*\d+\.\d+:\s+(-?\d+)\s+(-?\d+)\s+(\d+)\s*$", re.M)
        while len(pattern.findall(self.out)) < count:
            left = deadline - time.monotonic()
            assert left > 0, "ts_print printed %r" % self.out
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 4096)
                assert chunk, "ts_print ended: %r" % self.proc.stderr.read()
                self.out += chunk
        return [tuple(int(v) for v in m) for m in pattern.findall(self.out)[:count]]

    def close(self):
        self.proc.kill()
        self.proc.wait()
        os.close(self.master)


@pytest.fixture
def ts_print(tmp_path):
    if not shutil.which("ts_print"):
        pytest.skip("needs ts_print (libts-bin)")
    readers = []

    def start(ts_conf, pointercal):
        reader = TsPrint(tmp_path, ts_conf, pointercal)
        readers.append(reader)
        return reader

    yield start
    for reader in readers:
        reader.close()


@pytest.mark.parametrize("raw, screen", [
    ((0, 0), (0, 0)),
    ((1024, 1024), (320, 240)),
    ((RAW_MAX, RAW_MAX), (639, 479)),
    ((2047, 0), (639, 0)),
])
def test_ts_conf_and_pointercal_map_the_controller_onto_the_screen(ts_print, raw, screen):
    reader = ts_print(example("ts.conf"), example("pointercal"))
    reader.touch(*raw, 1)
    reader.touch(*raw, 0)
    press, release = reader.wait_samples(2)
    assert press[:2] == screen and press[2] > 0
    assert release[2] == 0


def test_without_the_linear_module_the_points_stay_raw(ts_print):
    # Shows that the mapping above comes from the example's "module linear" and its pointercal.
    reader = ts_print("module_raw touchkit\n", example("pointercal"))
    reader.touch(1024, 1024, 1)
    assert reader.wait_samples(1)[0][:2] == (1024, 1024)


# ---- udev rules ----------------------------------------------------------------------------------

FRAMEBUFFERS = {"fb0": "dm_osd0_fb", "fb1": "dm_vid0_fb", "fb2": "dm_osd1_fb", "fb3": "dm_vid1_fb"}


def fake_sysfs(root, names):
    """/sys with a framebuffer device per entry, as the display controller's driver makes them,
    registered in an order other than the one the rules expect."""
    for minor, (node, name) in enumerate(names.items()):
        dev = root / "devices/platform/davincifb/graphics" / node
        dev.mkdir(parents=True)
        (dev / "uevent").write_text("MAJOR=29\nMINOR=%d\nDEVNAME=%s\n" % (minor, node))
        (dev / "dev").write_text("29:%d\n" % minor)
        (dev / "name").write_text(name + "\n")
        os.symlink("../../../../../class/graphics", dev / "subsystem")
        (root / "class/graphics").mkdir(parents=True, exist_ok=True)
        os.symlink("../../devices/platform/davincifb/graphics/" + node,
                   root / "class/graphics" / node)


def udev_test(tmp_path, rules_text, names, node):
    """udevadm's dry run of an "add" event for `node`: its output and the links it would make."""
    sysfs = tmp_path / "sys"
    if not sysfs.exists():
        fake_sysfs(sysfs, names)
    rules = tmp_path / "rules"
    rules.mkdir(exist_ok=True)
    (rules / "70-dorix-framebuffers.rules").write_text(rules_text)
    out = subprocess.run(
        ["bwrap", "--ro-bind", "/", "/", "--bind", str(sysfs), "/sys", "--tmpfs", "/run",
         "--dev", "/dev", "--ro-bind", str(rules), "/etc/udev/rules.d", "--",
         "udevadm", "test", "--action=add", "/sys/devices/platform/davincifb/graphics/" + node],
        # The sysfs is a plain directory: udev's check that it is the kernel's is turned off.
        env={**os.environ, "SYSTEMD_DEVICE_VERIFY_SYSFS": "0"},
        capture_output=True, text=True, timeout=60)
    text = out.stdout + out.stderr
    links = re.findall(r"^DEVLINKS=(.*)$", out.stdout, re.M)
    return out.returncode, text, links[0].split() if links else []


needs_udev = pytest.mark.skipif(not (shutil.which("udevadm") and shutil.which("bwrap")),
                                reason="needs udevadm (udev) and bwrap (bubblewrap)")


@needs_udev
@pytest.mark.parametrize("names", [
    FRAMEBUFFERS,
    # A kernel that registers the layers in another order: the links follow the names.
    {"fb0": "dm_vid1_fb", "fb1": "dm_osd1_fb", "fb2": "dm_osd0_fb", "fb3": "dm_vid0_fb"},
], ids=["driver order", "other order"])
def test_udev_rules_link_the_layers_by_name(tmp_path, names):
    expected = {"dm_osd1_fb": ["/dev/fb/2"], "dm_vid1_fb": ["/dev/fb/3"]}
    rules = example("70-dorix-framebuffers.rules")
    for node, name in names.items():
        status, text, links = udev_test(tmp_path, rules, names, node)
        assert status == 0, text
        complaints = [line for line in text.splitlines()
                      if "70-dorix-framebuffers.rules:" in line and " LINK " not in line]
        assert complaints == [], text
        ours = [link for link in links if link.startswith("/dev/fb/")]
        assert ours == expected.get(name, []), (node, name, text)


@needs_udev
def test_udev_reports_a_broken_rule(tmp_path):
    # The check above would see a rule that udev throws away: here is what that looks like.
    broken = example("70-dorix-framebuffers.rules").replace('SYMLINK+="fb/2"', 'SYMLINK+=fb/2')
    status, text, links = udev_test(tmp_path, broken, FRAMEBUFFERS, "fb2")
    assert "/dev/fb/2" not in links
    assert re.search(r"70-dorix-framebuffers\.rules:\d+ .*(Invalid|invalid|ignoring)", text), text
