# SPDX-License-Identifier: MIT
"""The installed layout as packages and device images get it: the service unit where this machine's
systemd reads units, the manual page, and the touch reader where the interface looks for it."""

import os
import shutil
import subprocess

import pytest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def systemd_unit_dir():
    out = subprocess.run(["pkg-config", "--variable=systemdsystemunitdir", "systemd"],
                         capture_output=True, text=True)
    if out.returncode != 0 or not out.stdout.strip():
        pytest.skip("systemd's pkg-config file is not installed")
    return out.stdout.strip()


def install(build, prefix, destdir, component=None):
    extra = ["--component", component] if component else []
    out = subprocess.run(["cmake", "--install", build, "--prefix", prefix] + extra,
                         env={**os.environ, "DESTDIR": str(destdir)}, capture_output=True,
                         text=True)
    assert out.returncode == 0, out.stdout + out.stderr
    files = []
    for directory, _, names in os.walk(destdir):
        files += [os.path.join(directory, name)[len(str(destdir)):] for name in names]
    return sorted(files)


# Set by CTest (deploy/CMakeLists.txt): the tree to install and how it was configured.
OFF = ("", "0", "OFF", "FALSE", "NO", "N")


@pytest.fixture(scope="module")
def build():
    if not os.environ.get("DORIX_BUILD"):
        pytest.skip("DORIX_BUILD names no build tree")
    return os.environ["DORIX_BUILD"]


def test_unit_goes_where_systemd_reads_units(build, tmp_path_factory):
    if os.environ.get("DORIX_SYSTEMD", "ON").upper() in OFF:
        pytest.skip("a build without systemd installs no unit")
    if os.environ.get("DORIX_SYSTEMD_UNIT_DIR"):
        pytest.skip("the unit directory was chosen when the tree was configured")
    unit_dir = systemd_unit_dir()
    # Installed to /usr, the unit goes where systemd reads it (Debian 12: /lib/systemd/system);
    # a trial install under another prefix keeps everything inside that prefix.
    for prefix, expected in [("/usr", unit_dir),
                             ("/opt/trial/usr", "/opt/trial/usr/lib/systemd/system")]:
        destdir = tmp_path_factory.mktemp("root")
        files = install(build, prefix, destdir)
        units = [f for f in files if f.endswith("/dorix.service")]
        assert units == [expected + "/dorix.service"], (prefix, files)
        assert not any("//" in f for f in files), files
        with open(str(destdir) + units[0]) as f:
            assert "ExecStart=%s/bin/dorix\n" % prefix in f.read()


@pytest.mark.skipif(not shutil.which("man"), reason="needs man (man-db)")
def test_manual_page_installed_and_clean(build, tmp_path):
    files = install(build, "/usr", tmp_path)
    page = "/usr/share/man/man8/dorix.8"
    assert page in files
    out = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
                          str(tmp_path) + page],
                         env={**os.environ, "LC_ALL": "C.UTF-8", "MANWIDTH": "80"},
                         capture_output=True, text=True)
    assert out.returncode == 0 and out.stderr == "", out.stderr
    text = subprocess.run(["man", "-l", str(tmp_path) + page], capture_output=True, text=True,
                          env={**os.environ, "LC_ALL": "C.UTF-8", "MANWIDTH": "80"}).stdout
    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "SIGNALS",
                    "ENVIRONMENT", "FILES", "SEE ALSO"):
        assert "\n" + section + "\n" in text, section


def tracked(folder):
    """The files of a source folder that version control knows; strays are left out."""
    out = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z", "--", folder],
                         capture_output=True, text=True)
    if out.returncode != 0:
        pytest.skip("the source tree is not a git checkout")
    return sorted(os.path.relpath(f, folder) for f in out.stdout.split("\0") if f)


@pytest.mark.parametrize("prefix", ["/usr", "/opt/trial/usr"])
def test_touch_reader_installed_where_the_interface_looks(build, tmp_path, prefix):
    # The interface looks for the reader program beside itself, then by the path from its own
    # folder to libexec/dorix that the build recorded in it.
    files = install(build, prefix, tmp_path)
    reader = prefix + "/libexec/dorix/dorix-touch"
    assert reader in files and prefix + "/bin/dorix" in files, files
    assert os.access(str(tmp_path) + reader, os.X_OK)
    with open(str(tmp_path) + prefix + "/bin/dorix", "rb") as f:
        assert b"\0../libexec/dorix/dorix-touch\0" in f.read()


def test_demo_pages_installed_by_name(build, tmp_path):
    files = install(build, "/usr", tmp_path)
    demo = "/usr/share/dorix/examples/demo/"
    installed = sorted(f[len(demo):] for f in files if f.startswith(demo))
    assert installed == tracked("sim/pages/demo")


def test_page_test_kit_is_a_component_of_its_own(build, tmp_path_factory):
    kit_files = install(build, "/usr", tmp_path_factory.mktemp("kit"), component="pagekit")
    qmldirs = [f for f in kit_files if f.endswith("/dorix/pagekit/qml/vond/plim/qmldir")]
    assert len(qmldirs) == 1, kit_files
    module = os.path.dirname(qmldirs[0])
    expected = [module + "/" + f for f in tracked("pagekit/qml/vond/plim")]
    expected += [module + "/libplimstandins.so"]
    expected += ["/usr/share/dorix/pagekit/example/" + f for f in tracked("pagekit/example")]
    assert kit_files == sorted(expected)
    # The whole install has the kit as well, for packages that split it off.
    whole = install(build, "/usr", tmp_path_factory.mktemp("whole"))
    assert set(kit_files) < set(whole) and "/usr/bin/dorix" in whole
