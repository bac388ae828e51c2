# SPDX-License-Identifier: MIT
"""The interface's own font configuration (deploy/fonts.conf) resolves what pages ask for to the
same font files, with the same rendering settings, as the system's configuration in /etc/fonts.
It is judged on this machine's fonts: a machine without DejaVu has nothing to compare."""

import os
import shutil
import subprocess

import pytest

CONF = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fonts.conf")

# The face and what Qt takes from the match to draw it with.
FORMAT = ("%{file} hintstyle=%{hintstyle} antialias=%{antialias} hinting=%{hinting} "
          "lcdfilter=%{lcdfilter} embolden=%{embolden} matrix=%{matrix} slant=%{slant} "
          "weight=%{weight}")

# Qt's default font (an empty family), the generic families and their old spellings, families a
# page may name that are not installed, weights and slants (real and synthetic), the small sizes
# left unhinted, and languages.
PATTERNS = ["", "sans-serif", "serif", "monospace", "sans", "mono", "DejaVu Sans", "DejaVu Serif",
            "DejaVu Sans Mono", "Arial", "Helvetica", "Verdana", "Times", "Times New Roman",
            "Courier", "Courier New", ":bold", ":italic", ":bold:italic", ":weight=200",
            "monospace:bold", "serif:italic", "DejaVu Sans Mono:italic",
            "DejaVu Math TeX Gyre:bold", "DejaVu Math TeX Gyre:italic", ":pixelsize=6",
            ":pixelsize=12", ":pixelsize=20", "DejaVu Serif:pixelsize=5",
            "DejaVu Sans Mono:pixelsize=5", ":lang=de", ":lang=ru", ":lang=ja", ":lang=ar"]


def match(pattern, conf=None):
    env = {k: v for k, v in os.environ.items() if not k.startswith("FONTCONFIG")}
    if conf:
        env["FONTCONFIG_FILE"] = os.path.abspath(conf)
    out = subprocess.run(["fc-match", "-f", FORMAT, pattern], env=env, capture_output=True,
                         text=True)
    assert out.returncode == 0, out.stderr
    assert "Fontconfig error" not in out.stderr and "warning" not in out.stderr.lower(), \
        out.stderr
    return out.stdout


@pytest.fixture(scope="module")
def dejavu():
    if not shutil.which("fc-match"):
        pytest.skip("fontconfig's tools are not installed")
    if "DejaVuSans.ttf" not in match("DejaVu Sans"):
        pytest.skip("the DejaVu fonts are not installed")


@pytest.mark.parametrize("pattern", PATTERNS)
def test_resolves_as_the_system_configuration(dejavu, pattern):
    assert match(pattern, CONF) == match(pattern)
