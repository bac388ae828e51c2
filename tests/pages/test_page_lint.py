# SPDX-License-Identifier: MIT
"""Pages as their authors' tools see them: Qt's qmllint (DORIX_QMLLINT) with the module
"vond.plim" the build describes (under DORIX_QML_IMPORT) and the checked-in .qmllint.ini. The
demo pages and the page guide's examples must lint without a warning, and a page with a
misspelt call must not. The guide's QML snippets must be parts of its linted example pages."""

import glob
import os
import re
import subprocess

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
GUIDE = os.path.join(ROOT, "docs", "page-api.md")
EXAMPLES = sorted(glob.glob(os.path.join(ROOT, "docs", "examples", "pages", "*.qml")))
PAGES = sorted(glob.glob(os.path.join(ROOT, "sim", "pages", "demo", "*.qml")) +
               glob.glob(os.path.join(ROOT, "docs", "examples", "pages", "*.qml")))


def lint(path):
    qmllint = os.environ.get("DORIX_QMLLINT")
    module_dir = os.environ.get("DORIX_QML_IMPORT")
    assert qmllint and module_dir, "set DORIX_QMLLINT and DORIX_QML_IMPORT"
    assert os.access(qmllint, os.X_OK), "%s missing: install qt6-declarative-dev-tools" % qmllint
    proc = subprocess.run([qmllint, "-I", os.path.abspath(module_dir), path], cwd=os.path.dirname(path),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          timeout=120)
    return proc.returncode, proc.stdout


def warnings(output):
    return [line for line in output.splitlines() if line.startswith("Warning: ")]


def test_demo_pages_and_guide_examples_are_found():
    names = {os.path.relpath(p, ROOT) for p in PAGES}
    assert {"sim/pages/demo/main.qml", "sim/pages/demo/welcome.qml"} <= names
    assert any(n.startswith("docs/examples/pages/") for n in names)


@pytest.mark.parametrize("page", PAGES, ids=lambda p: os.path.relpath(p, ROOT))
def test_page_lints_clean(page):
    status, output = lint(page)
    assert (status, warnings(output)) == (0, []), output


@pytest.mark.parametrize("fixture,finding", [
    ("misspelt_service.qml", 'Property "getString" not found on type "QmlConfig"'),
    ("misspelt_model.qml", 'Property "updateAdress" not found on type "PlimAddrModel"'),
])
def test_misspelt_call_fails_lint(fixture, finding):
    status, output = lint(os.path.join(FIXTURES, fixture))
    assert status != 0, output
    found = warnings(output)
    assert len(found) == 1 and found[0].endswith(finding), output


def guide_examples():
    """(example file, snippet lines) of each QML block that the guide marks with
    <!-- example: <file> --> on the line before it."""
    with open(GUIDE) as f:
        text = f.read()
    return [(name, block.splitlines()) for name, block in
            re.findall(r"<!-- example: (\S+) -->\n```qml\n(.*?)```", text, re.S)]


def test_guide_snippets_are_parts_of_their_example_pages():
    marked = guide_examples()
    assert {os.path.join(ROOT, name) for name, _ in marked} == set(EXAMPLES)
    for name, lines in marked:
        with open(os.path.join(ROOT, name)) as f:
            page = iter([line.strip() for line in f])
        # Every line of the snippet, in order, with any lines of the page between them.
        missing = [line for line in lines if line.strip() and line.strip() not in page]
        assert not missing, "%s lacks, in this order: %r" % (name, missing)
