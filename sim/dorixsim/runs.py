# SPDX-License-Identifier: MIT
"""What the scripts run by hand (benchmarks under bench/, soaks under tests/soak/) share: the
product of a build directory started in a sandbox of its own, and the percentiles they print."""

import contextlib
import os
import tempfile

from .device import Device
from .sandbox import find_artifacts


def add_build_argument(parser):
    parser.add_argument("--build", default=os.environ.get("DORIX_BUILD", "build"),
                        help="CMake build directory with dorix, libwexo and libfbstub")


def build_artifacts(build, tool):
    """{"bin", "wexo", "fbstub": path} of the build directory `build`; exits naming `tool` when
    the build lacks one of them."""
    found = find_artifacts(build)
    missing = [n for n in ("bin", "wexo", "fbstub") if n not in found]
    if missing:
        raise SystemExit("%s: %s not found in %s" % (tool, ", ".join(missing), build))
    return found


@contextlib.contextmanager
def started_device(build, tool, **kwargs):
    """A started Device of the product built in `build`, in a temporary directory that goes
    with it; `kwargs` as Device takes them. Exits naming `tool` when the build lacks a part."""
    found = build_artifacts(build, tool)
    with tempfile.TemporaryDirectory(prefix=tool + "-") as tmp:
        with Device(tmp, binary=found["bin"], wexo=found["wexo"], fbstub=found["fbstub"],
                    **kwargs) as dev:
            dev.start()
            yield dev


def percentile(sorted_values, q):
    """The value at fraction `q` (0 to 1) of a sorted, non-empty list (the nearest rank)."""
    index = min(len(sorted_values) - 1, max(0, int(round(q * (len(sorted_values) - 1)))))
    return sorted_values[index]
