# SPDX-License-Identifier: MIT
"""Every source file says its licence in its first lines, so that it can be taken on its own."""
import pathlib
import subprocess

TOP = pathlib.Path(__file__).resolve().parents[2]
SUFFIXES = {".cpp", ".h", ".c", ".qml", ".js", ".py", ".sh", ".cmake"}
NAMES = {"CMakeLists.txt", "rules", "dorix-sim", "dorixctl", "run", "dorix.init.in",
         "dorix.service.in"}


def tracked_files():
    try:
        out = subprocess.run(["git", "ls-files", "-z"], cwd=TOP, check=True,
                             capture_output=True).stdout
        return [TOP / name for name in out.decode().split("\0") if name]
    except (OSError, subprocess.CalledProcessError):
        return [p for p in TOP.rglob("*") if p.is_file() and "build" not in p.parts]


# Qt's own QtQuick 1 examples, kept as Qt published them (BSD licence, its header unchanged).
THIRD_PARTY = ("tests", "quick1", "upstream")


def is_source(path):
    relative = path.relative_to(TOP).parts
    if relative[:2] == ("fuzz", "corpus") or relative[:3] == THIRD_PARTY:
        return False
    return path.suffix in SUFFIXES or path.name in NAMES


def test_third_party_files_keep_their_licence():
    missing = []
    for path in tracked_files():
        if path.relative_to(TOP).parts[:3] != THIRD_PARTY or path.suffix not in SUFFIXES:
            continue
        if "$QT_BEGIN_LICENSE:BSD$" not in path.read_text(errors="replace"):
            missing.append(str(path.relative_to(TOP)))
    assert missing == []


def test_every_source_file_names_its_licence():
    missing = []
    for path in tracked_files():
        if not path.is_file() or not is_source(path):
            continue
        head = path.read_text(errors="replace").splitlines()[:3]
        if not any("SPDX-License-Identifier: MIT" in line for line in head):
            missing.append(str(path.relative_to(TOP)))
    assert missing == []
