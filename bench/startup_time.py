#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Start-up time of the real process in the device sandbox: from the process's launch to the
status file reading "ok", over a number of start-ups, each in a fresh sandbox.

    /usr/bin/python3 bench/startup_time.py --build <build dir> [--runs 5] [--pages DIR]

The pages are the demo pages unless --pages names a folder of others. A cross build runs under
the emulator named by DORIX_RUNNER, as in the end-to-end tests (scripts/cross-build.sh prints
nothing of it: set the same DORIX_RUNNER it uses); under emulation only the ratio between two
builds on the same machine means something. The time is polled every 20 ms and includes the
sandbox's reply to the poll. It prints the minimum, the median and the maximum."""

import argparse
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TOP, "sim"))

from dorixsim import Device  # noqa: E402
from dorixsim.runs import add_build_argument, build_artifacts  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    add_build_argument(parser)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--pages", default=os.path.join(TOP, "sim", "pages", "demo"))
    args = parser.parse_args()

    found = build_artifacts(args.build, "startup_time")

    times = []
    for _ in range(args.runs):
        with tempfile.TemporaryDirectory() as tmp:
            dev = Device(tmp, page_dir=args.pages, binary=found["bin"], wexo=found["wexo"],
                         fbstub=found["fbstub"])
            with dev:
                dev.start_sandbox()
                started = time.monotonic()
                dev.start(timeout=300)
                times.append(time.monotonic() - started)
    print("start-up to \"ok\" over %d runs (%s): min %.2f s, median %.2f s, max %.2f s"
          % (len(times), os.environ.get("DORIX_RUNNER") or "native", min(times),
             statistics.median(times), max(times)))


if __name__ == "__main__":
    main()
