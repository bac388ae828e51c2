#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Start-up of a page written for QtQuick 1 beside its hand-port to QtQuick 2: from the
process's launch to the status file reading "ok", in the device sandbox, on the first start
(QML disk cache empty) and on later starts (the cache the first start left).

    /usr/bin/python3 bench/quick1_startup.py --build <build dir> --quick1 DIR --ported DIR
                                             [--runs 5]

Each folder is laid out as /apps/uiapp (main.qml and what it uses). A cross build runs under the
emulator named by DORIX_RUNNER. It prints the median of each and the ratio QtQuick 1 / port."""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TOP, "sim"))

from dorixsim import Device  # noqa: E402
from dorixsim.runs import build_artifacts  # noqa: E402


def start_once(found, pages, tmp, cache_from=None):
    """One start; returns (seconds, the host path of the device's cache afterwards)."""
    dev = Device(tmp, page_dir=pages, binary=found["bin"], wexo=found["wexo"],
                 fbstub=found["fbstub"])
    with dev:
        dev.start_sandbox()
        cache = dev.sandbox.host_path("/root/.cache")
        if cache_from:
            shutil.copytree(cache_from, cache, dirs_exist_ok=True)
        started = time.monotonic()
        dev.start(timeout=300)
        took = time.monotonic() - started
        dev.stop()
    kept = tempfile.mkdtemp(dir=tmp)
    if os.path.isdir(cache):
        shutil.copytree(cache, kept, dirs_exist_ok=True)
    return took, kept


def measure(found, pages, runs):
    first, later = [], []
    with tempfile.TemporaryDirectory() as tmp:
        for _ in range(runs):
            took, cache = start_once(found, pages, tmp)
            first.append(took)
            later.append(start_once(found, pages, tmp, cache_from=cache)[0])
    return statistics.median(first), statistics.median(later)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--quick1", required=True, help="folder of the QtQuick 1 page")
    parser.add_argument("--ported", required=True, help="folder of its QtQuick 2 port")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    found = build_artifacts(args.build, "quick1_startup")
    q1 = measure(found, args.quick1, args.runs)
    q2 = measure(found, args.ported, args.runs)
    runner = os.environ.get("DORIX_RUNNER") or "native"
    print("start-up to \"ok\", median of %d (%s)" % (args.runs, runner))
    print("%-12s %10s %10s" % ("", "first", "later"))
    print("%-12s %9.3fs %9.3fs" % ("QtQuick 1", q1[0], q1[1]))
    print("%-12s %9.3fs %9.3fs" % ("port", q2[0], q2[1]))
    print("%-12s %10.2f %10.2f" % ("ratio", q1[0] / q2[0], q1[1] / q2[1]))


if __name__ == "__main__":
    main()
