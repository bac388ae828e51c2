#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Shows that a page test catches the fault it is written for: copies the demo pages and their
tests, runs the test function named for a fault, which must pass, breaks one page in one place
(FAULTS below), runs the function again and succeeds only when it now fails; without a name,
every fault in turn. A fault that no longer applies to the pages (the text to break is gone or
is no longer unique) is an error too, so that the table follows the pages.

    run_with_fault.py --runner QMLTESTRUNNER --import DIR --root SOURCE_DIR [FAULT]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

PAGES = "sim/pages/demo"
TESTS = "pagekit/tests/demo"

# name: (page file, pattern, replacement, the test file and its function that must fail)
FAULTS = {
    "call_stop_ignored": (
        "main.qml", r'text === "call stop"', 'text === "call stopped"',
        "tst_main.qml", "DemoMain::test_call_states"),
    "presence_keeps_slides": (
        "main.qml", r'if \(slides\.visible\)\s*\n\s*slides\.close\(\)', "",
        "tst_main.qml", "DemoMain::test_presence_ends_slide_show"),
    "dials_the_name": (
        "main.qml", r'sendPhoneMsg\("dial " \+ phone\)', 'sendPhoneMsg("dial " + name)',
        "tst_main.qml", "DemoMain::test_address_book_dials"),
    "volume_unclamped": (
        "main.qml", r'volume = Math\.max\(0, Math\.min\(10, level\)\)', "volume = level",
        "tst_main.qml", "DemoMain::test_volume_clamped"),
    "welcome_keeps_signals": (
        "welcome.qml", r'main\.item\.handleSignal\(data\)', "undefined",
        "tst_welcome.qml", "DemoWelcome::test_signals_reach_main_page"),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    parser.add_argument("--import", dest="imports", action="append", default=[])
    parser.add_argument("--root", required=True)
    parser.add_argument("fault", nargs="?", choices=sorted(FAULTS))
    args = parser.parse_args()
    results = [run_fault(args, fault) for fault in ([args.fault] if args.fault else sorted(FAULTS))]
    return max(results)


def run_test(args, work, test_file, function):
    command = [args.runner]
    for directory in args.imports:
        command += ["-import", directory]
    command += ["-input", os.path.join(work, TESTS, test_file), function]
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         universal_newlines=True, timeout=120)
    return run.returncode, run.stdout


def run_fault(args, fault):
    page, pattern, replacement, test_file, function = FAULTS[fault]

    with tempfile.TemporaryDirectory(prefix="pagefault-") as work:
        for tree in (PAGES, TESTS):
            shutil.copytree(os.path.join(args.root, tree), os.path.join(work, tree))
        # The test must pass on the pages as they are, or its failure below would prove nothing.
        status, output = run_test(args, work, test_file, function)
        if status != 0:
            print(output)
            print("fault %s: %s fails on the unbroken pages" % (fault, function))
            return 1

        path = os.path.join(work, PAGES, page)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        broken, count = re.subn(pattern, replacement, text)
        if count != 1:
            print("fault %s: /%s/ matches %d times in %s/%s, not once"
                  % (fault, pattern, count, PAGES, page))
            return 2
        with open(path, "w", encoding="utf-8") as f:
            f.write(broken)
        status, output = run_test(args, work, test_file, function)

    failed = re.search(r"^FAIL!\s*:\s*\S*::%s\b" % re.escape(function), output, re.M)
    if status != 0 and failed:
        print("fault %s caught by %s" % (fault, function))
        return 0
    print(output)
    print("fault %s was NOT caught by %s (exit status %d)" % (fault, function, status))
    return 1


if __name__ == "__main__":
    sys.exit(main())
