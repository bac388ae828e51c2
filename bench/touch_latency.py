#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Touch latency of the real process in the device sandbox: from a controller packet written to
the touch line (/dev/ttyS1) to the page's press handler, over a number of taps, one at a time.

    /usr/bin/python3 bench/touch_latency.py --build <build dir> [--taps 500]

The sandbox stamps each write with the wall clock just before it. The page's press handler
stamps the press with Date.now() and writes it to syslog, whose datagram the sandbox stamps as it
arrives. All of them read the same kernel's clock (the sandbox has no time namespace of its
own). Two figures therefore: to the page's own stamp (1 ms resolution, truncated, so up to 1 ms
short) and to the syslog line's arrival (microseconds, but also counting the log call and the
sandbox's reader waking up: an upper bound). Run it on an idle machine; it prints p50, p99 and
the maximum of both."""

import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "sim"))

from dorixsim.runs import add_build_argument, percentile, started_device  # noqa: E402

PAGE = r"""import QtQuick 2.0
Item {
    width: 640; height: 480
    property int presses: 0
    property int releases: 0
    MouseArea {
        anchors.fill: parent
        onPressed: plimSystem.logi("press " + (++presses) + " " + Date.now())
        onReleased: console.log("release " + (++releases))
    }
    Component.onCompleted: console.log("page loaded")
}
"""

PRESS = re.compile(r"^\[qml\] press (\d+) (\d+)$")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    add_build_argument(parser)
    parser.add_argument("--taps", type=int, default=500)
    args = parser.parse_args()

    with started_device(args.build, "touch_latency", pages={"main.qml": PAGE},
                        ui_conf="ui.page.home = main\n") as dev:
        dev.wait_page_log("page loaded")
        written = []
        for n in range(1, args.taps + 1):
            x, y = 20 + (n * 37) % 600, 20 + (n * 53) % 440
            written.append(dev.touch_events([(0, x, y, True)])[0])
            dev.wait_syslog("press %d " % n)
            dev.touch_events([(0, x, y, False)])
            dev.wait_page_log("release %d" % n)
        records = dev.syslog_records()
        dev.stop()

    page, arrival = [], []
    for record in records:
        m = PRESS.match(record["message"])
        if m:
            sent = written[int(m.group(1)) - 1]
            page.append(int(m.group(2)) - sent * 1000.0)
            arrival.append((record["received"] - sent) * 1000.0)
    print("touch packet written to the page's press handler, %d taps, in ms:" % len(page))
    for name, values in (("page stamp (1 ms resolution)", page),
                         ("syslog arrival (upper bound)", arrival)):
        values.sort()
        print("  %-30s p50 %6.2f   p99 %6.2f   max %6.2f"
              % (name, percentile(values, 0.50), percentile(values, 0.99), values[-1]))


if __name__ == "__main__":
    main()
