# SPDX-License-Identifier: MIT
"""The framebuffer stand-in's refusals of the attribute window's set-up, each with the line the
display code prints for it (one line per display-layer switch, each of which then writes
nothing). Shared by the sandbox's own test and the fault table."""

import pytest

E = "Encodedecode Error: "
OTHER_SIZE = E + "Failed to get the requested screen size: 640x480 at 4 bpp"

# pytest.param(stand-in settings, message, id=...)
ATTR_REFUSALS = [
    pytest.param(dict(refuse="FBIOGET_FSCREENINFO"),
                 E + "Failed FBIOGET_FSCREENINFO on /dev/fb/2 (Invalid argument)",
                 id="refuses-FBIOGET_FSCREENINFO"),
    pytest.param(dict(refuse="FBIOGET_VSCREENINFO"), E + "Error reading variable information.",
                 id="refuses-FBIOGET_VSCREENINFO"),
    pytest.param(dict(refuse="FBIOPUT_VSCREENINFO"),
                 E + "Failed ioctl FBIOPUT_VSCREENINFO on /dev/fb/2",
                 id="refuses-FBIOPUT_VSCREENINFO"),
    pytest.param(dict(grant="800x480"), OTHER_SIZE, id="grants-other-size"),
    pytest.param(dict(grant="640x480x8"), OTHER_SIZE, id="grants-other-depth"),
    pytest.param(dict(grant="800x600x8"), OTHER_SIZE, id="grants-other-size-and-depth"),
]
