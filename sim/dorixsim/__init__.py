# SPDX-License-Identifier: MIT
"""Test library of the device sandbox: run the real product as if on the device.

    from dorixsim import Device
    with Device(tmp_path, pages={"main.qml": "..."}) as dev:
        dev.start()
        dev.send_cmd(b"call start")

See sim/README.md.
"""

from .device import Device, DeviceError, parse_syslog
from .sandbox import ATTR_FILL, Sandbox, SandboxError, default_splash, find_artifacts
from .waiting import WaitTimeout, wait_until

__all__ = ["Device", "DeviceError", "Sandbox", "SandboxError", "ATTR_FILL", "default_splash",
           "find_artifacts", "parse_syslog", "WaitTimeout", "wait_until"]
