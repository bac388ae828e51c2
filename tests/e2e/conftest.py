# SPDX-License-Identifier: MIT
"""Fixtures of the end-to-end tests: every test runs the real product in a device sandbox of
its own (sim/dorixsim)."""

import os
import shutil
import signal
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "sim"))

from dorixsim import Device  # noqa: E402


def pytest_configure(config):
    if not shutil.which("bwrap"):
        raise pytest.UsageError("the device sandbox needs bubblewrap (bwrap)")


@pytest.fixture
def make_device(tmp_path):
    """Factory of devices: make_device(pages=..., ui_conf=..., ...) takes the arguments of
    dorixsim.Device. Every device is stopped at the end of the test; a product that died by a
    signal nobody sent it, or that did not end when told to, fails the test."""
    devices = []

    def make(**kwargs):
        dev = Device(tmp_path, **kwargs)
        devices.append(dev)
        return dev

    yield make

    problems = []
    for dev in devices:
        if dev.sandbox.proc is None:
            dev.close()
            continue
        rc = dev.stop()
        if dev.sandbox_lost:
            problems.append("the sandbox ended by itself\n" + dev.sandbox.agent_log())
        elif dev.killed_after_timeout:
            problems.append("the product did not end within the time-out and was killed")
        elif rc is not None and rc < 0 and -rc not in dev.signals_sent:
            problems.append("the product crashed: killed by signal %d (%s)\n--- stderr ---\n%s"
                            % (-rc, signal.Signals(-rc).name, dev.stderr()[-3000:]))
        dev.close()
    if problems:
        pytest.fail("\n".join(problems), pytrace=False)
