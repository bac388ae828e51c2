# SPDX-License-Identifier: MIT
"""The page guide's test example is the one the build runs: every line of each QML block that
the guide marks with <!-- pagekit test: <file> --> is, in order, a line of that file."""

import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GUIDE = os.path.join(ROOT, "docs", "page-api.md")


def test_guide_test_example_is_the_file_the_build_runs():
    with open(GUIDE, encoding="utf-8") as f:
        marked = re.findall(r"<!-- pagekit test: (\S+) -->\n```qml\n(.*?)```", f.read(), re.S)
    assert marked, "the guide marks no test example"
    for name, block in marked:
        with open(os.path.join(ROOT, name), encoding="utf-8") as f:
            remaining = iter([line.strip() for line in f])
        # Each line of the block must come later in the file than the one before it.
        missing = [line for line in block.splitlines()
                   if line.strip() and line.strip() not in remaining]
        assert not missing, "%s lacks, in this order: %r" % (name, missing)
