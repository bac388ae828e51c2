# SPDX-License-Identifier: MIT
"""sim/README.md lists every option of `dorix-sim`, every `dorixctl` command and every `Device()`
argument as the code takes them: the lists are made from the parsers and from Device's signature
(dorixsim.doclists), and the guide's copy must be the one made now."""

import os
import re
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "sim"))

from dorixsim import doclists  # noqa: E402

MADE = doclists.lists()


def readme_list(name):
    with open(doclists.README) as f:
        text = f.read()
    m = re.search(re.escape(doclists.BEGIN % name) + r"\n(.*?)\n" + re.escape(doclists.END),
                  text, re.S)
    assert m, "sim/README.md has no list %r between its markers" % name
    return m.group(1)


@pytest.mark.parametrize("name", sorted(MADE))
def test_readme_list_is_the_one_the_code_makes(name):
    assert readme_list(name) == MADE[name], (
        "sim/README.md's list %r is not what the code takes; run "
        "`PYTHONPATH=sim python3 -m dorixsim.doclists --write`" % name)
