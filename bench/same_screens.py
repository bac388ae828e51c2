#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks that a change left the pages looking the same: the screenshots of two runs of
bench/device_budget.py --screenshot-dir are byte-identical, and (with --fonts-conf) a font
configuration resolves the patterns the pages use to the same files as the system's.

    /usr/bin/python3 bench/same_screens.py BEFORE_DIR AFTER_DIR [--fonts-conf deploy/fonts.conf]

Exits 1 on any difference, naming it."""

import argparse
import filecmp
import os
import subprocess
import sys

# What Qt asks fontconfig for: its default font (an empty family, then the generic ones) and the
# weights and styles the pages draw text in.
FONT_PATTERNS = ["", "sans-serif", "serif", "monospace", "DejaVu Sans", ":weight=200",
                 ":bold", ":italic", ":bold:italic", "sans-serif:bold", "monospace:bold",
                 ":lang=de", ":lang=fr", ":lang=ru"]


def matches(conf, pattern):
    env = dict(os.environ)
    if conf:
        env["FONTCONFIG_FILE"] = os.path.abspath(conf)
    else:
        env.pop("FONTCONFIG_FILE", None)
    return subprocess.run(["fc-match", "-f", "%{file}", pattern], env=env, check=True,
                          capture_output=True, text=True).stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--fonts-conf", help="a fonts.conf to compare with the system's")
    args = parser.parse_args()

    faults = []
    names = sorted(n for n in os.listdir(args.before) if n.endswith(".png"))
    if not names:
        faults.append("no screenshots in %s" % args.before)
    for name in names:
        other = os.path.join(args.after, name)
        if not os.path.exists(other):
            faults.append("%s: missing in %s" % (name, args.after))
        elif not filecmp.cmp(os.path.join(args.before, name), other, shallow=False):
            faults.append("%s: differs" % name)
    if args.fonts_conf:
        for pattern in FONT_PATTERNS:
            system, own = matches(None, pattern), matches(args.fonts_conf, pattern)
            if system != own:
                faults.append("font %r: %s with the system's configuration, %s with %s"
                              % (pattern, system, own, args.fonts_conf))
    for fault in faults:
        print(fault)
    print("%d screenshot(s)%s: %s" % (len(names), " and %d font patterns" % len(FONT_PATTERNS)
                                       if args.fonts_conf else "",
                                       "different" if faults else "identical"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
