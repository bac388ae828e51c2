#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Soak of the touch line in the device sandbox, run by hand (not by CI): random streams of up
to 4 KiB on the controller's line, each followed by a tap that must land where the calibration
says, as tests/e2e/test_touch_noise.py does for 200 streams in CI.

    /usr/bin/python3 tests/soak/touch_noise_soak.py --build build/qt6 [--streams 2000] [--seed 1]

It prints the streams run, the readers that died (one syslog line each), the interface's
restarts (the same process must run throughout: 0) and how long each stream took until its tap
landed (p50, p99, max), and exits with 1 when the interface ended or changed, or a tap was lost.
"""

import argparse
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "sim"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from dorixsim.callpage import PageCaller  # noqa: E402
from dorixsim.runs import add_build_argument, percentile, started_device  # noqa: E402
from test_touch import TAP_PAGE  # noqa: E402
from test_touch_noise import deaths, run_streams  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    add_build_argument(parser)
    parser.add_argument("--streams", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    failed = False
    with started_device(args.build, "touch_noise_soak", pages={"main.qml": TAP_PAGE},
                        ui_conf="ui.page.home = main\n") as dev:
        page = PageCaller(dev)
        pid = dev.proc_file("stat").split()[0]
        waits = []
        try:
            died, _ = run_streams(dev, page, args.streams, seed=args.seed, waits=waits)
        except AssertionError as e:
            print("touch_noise_soak: after %d streams: %s" % (len(waits), e))
            died, failed = len(deaths(dev)), True
        restarts = 0 if dev.exit_status() is None and \
            dev.proc_file("stat").split()[0] == pid else 1
        dev.stop()

    print("streams: %d (seed %d)" % (len(waits), args.seed))
    print("readers that died: %s" % died)
    print("interface restarts: %d" % restarts)
    if waits:
        waits.sort()
        print("stream to landed tap, s: p50 %.3f   p99 %.3f   max %.3f"
              % (percentile(waits, 0.5), percentile(waits, 0.99), waits[-1]))
    return 1 if failed or restarts else 0


if __name__ == "__main__":
    sys.exit(main())
