# SPDX-License-Identifier: MIT
"""The stand-ins agree with the module the build describes, and the comparison notices each kind
of drift. DORIX_PLIM_QMLTYPES names the build's plim.qmltypes."""

import os
import shutil
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
KIT = os.path.join(os.path.dirname(HERE), "qml", "vond", "plim")
BASE_HEADER = os.path.join(os.path.dirname(HERE), "plugin", "addrmodel_base.h")
CHECK = os.path.join(HERE, "check_standins.py")


@pytest.fixture
def qmltypes():
    path = os.environ.get("DORIX_PLIM_QMLTYPES", "")
    if not os.path.isfile(path):
        pytest.fail("DORIX_PLIM_QMLTYPES does not name the build's qmltypes: %r" % path)
    return path


def check(qmltypes, kit, base_header=BASE_HEADER):
    run = subprocess.run([sys.executable, CHECK, qmltypes, kit,
                          "--base", "PlimAddrModelBase=" + base_header],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         universal_newlines=True)
    return run.returncode, run.stdout


def test_stand_ins_match_the_module(qmltypes):
    status, output = check(qmltypes, KIT)
    assert (status, output) == (0, "")


def test_drift_of_the_compiled_base_is_reported(qmltypes, tmp_path):
    with open(BASE_HEADER, encoding="utf-8") as f:
        text = f.read()
    assert text.count("void CallRecv(QVariant data);") == 1
    header = tmp_path / "addrmodel_base.h"
    header.write_text(text.replace("void CallRecv(QVariant data);", "void CallRecv();"))
    status, output = check(qmltypes, KIT, str(header))
    assert status == 1
    assert ("PlimAddrModel: signal void CallRecv(), the module has signal void CallRecv("
            "var data)") in output


@pytest.mark.parametrize("file_name, old, new, reported", [
    ("PlimConfig.qml", "function getStr(", "function getString(",
     "PlimConfig: missing method string getStr(string param)"),
    ("PlimSystem.qml", "function setBrightness(level: int)", "function setBrightness()",
     "PlimSystem: method void setBrightness(), the module has method void setBrightness(int"),
    ("PlimSystem.qml", "function setBrightness(level: int)",
     "function setBrightness(level: string)",
     "PlimSystem: method void setBrightness(string level)"),
    ("PlimSystem.qml", "function exec(msg: string)", "function exec(msg)",
     "PlimSystem.exec: parameter msg has no type"),
    ("PlimAddrModel.qml", "function getCurrentCount(): int", "function getCurrentCount(): string",
     "PlimAddrModel: method string getCurrentCount(), the module has method int getCurrentCount()"),
    ("PlimSlideShow.qml", "function getNextSlide(): string", "function getNextSlide()",
     "PlimSlideShow: method void getNextSlide(), the module has method string getNextSlide()"),
    ("PlimMedia.qml", "    function playClickSound() {",
     "    function playLouder() {\n    }\n    function playClickSound() {",
     "PlimMedia: method void playLouder() is not in the module"),
    ("qmldir", "singleton PlimMedia 1.0 PlimMedia.qml\n", "",
     "PlimMedia: the module exports it, the kit has no stand-in"),
])
def test_drift_is_reported(qmltypes, tmp_path, file_name, old, new, reported):
    kit = str(tmp_path / "plim")
    shutil.copytree(KIT, kit)
    path = os.path.join(kit, file_name)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    assert text.count(old) == 1, "the stand-in no longer has %r" % old
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace(old, new))
    status, output = check(qmltypes, kit)
    assert status == 1
    assert reported in output
