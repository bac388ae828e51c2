# SPDX-License-Identifier: MIT
"""The QtQuick 1 corpus is complete: every element, attached object and global object of
QtQuick 1.1 listed in elements.txt is used by at least one corpus file, every page imports
QtQuick 1.0, 1.1 or Qt 4.7 (each of the three at least once), and every page's root has
handleSignal(data)."""

import os
import re

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
QUICK1_IMPORT = re.compile(r"^\s*import\s+(QtQuick\s+1\.[01]|Qt\s+4\.7)\s*;?\s*$", re.M)


def strip_comments(text):
    """The text without // and /* */ comments; string literals are kept as they are (a
    createQmlObject string is code of the page too)."""
    out = []
    i, n = 0, len(text)
    quote = None
    while i < n:
        c = text[i]
        if quote:
            out.append(c)
            if c == "\\" and i + 1 < n:
                out.append(text[i + 1])
                i += 2
                continue
            if c == quote:
                quote = None
            i += 1
        elif c in "\"'":
            quote = c
            out.append(c)
            i += 1
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def corpus_files(*exts):
    for base, _dirs, files in os.walk(CORPUS):
        for name in sorted(files):
            if name.endswith(exts):
                yield os.path.join(base, name)


def corpus_text():
    parts = []
    for path in corpus_files(".qml", ".js"):
        with open(path, encoding="utf-8") as f:
            parts.append(strip_comments(f.read()))
    return "\n".join(parts)


def read_elements():
    entries = []
    with open(os.path.join(HERE, "elements.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            kind, name = line.split()
            entries.append((kind, name))
    return entries


def usage_pattern(kind, name):
    n = re.escape(name)
    if kind == "element":
        # `Name {` or `Name on property {`
        return re.compile(r"(?<![\w.])%s\s*(?:on\s+[\w.]+\s*)?\{" % n)
    if kind == "attached":
        return re.compile(r"(?<![\w.])%s\.[A-Za-z]" % n)
    if kind == "global":
        return re.compile(r"(?<![\w.])%s\s*[(.]|new\s+%s\b" % (n, n))
    if kind == "member":
        return re.compile(r"(?<![\w.])%s\b" % n)
    raise ValueError("unknown kind %r in elements.txt" % kind)


ELEMENTS = read_elements()


def test_element_list_is_whole():
    kinds = {kind for kind, _ in ELEMENTS}
    assert kinds <= {"element", "attached", "global", "member"}
    assert len(ELEMENTS) == len(set(ELEMENTS)), "an entry is listed twice"


def test_every_element_is_used():
    text = corpus_text()
    missing = ["%s %s" % (kind, name) for kind, name in ELEMENTS
               if not usage_pattern(kind, name).search(text)]
    assert not missing, "not used anywhere in the corpus: " + ", ".join(missing)


def test_usage_patterns_tell_apart():
    # The patterns must not count a longer name or a member for the element itself.
    assert not usage_pattern("element", "Path").search("PathView { }")
    assert not usage_pattern("element", "Item").search("VisualItemModel { }")
    assert usage_pattern("element", "NumberAnimation").search("NumberAnimation on x {")
    assert not usage_pattern("global", "print").search("Qt.print(1)")
    assert usage_pattern("member", "Qt.include").search('Qt.include("a.js")')
    assert strip_comments('x // Rectangle {\n"http://a" /* Item { */') == 'x \n"http://a" '


PAGES = sorted(os.path.relpath(p, CORPUS) for p in corpus_files(".qml")
               if os.path.dirname(p) == CORPUS)


def test_pages_use_every_old_import():
    seen = set()
    for page in PAGES:
        with open(os.path.join(CORPUS, page), encoding="utf-8") as f:
            seen.update(re.sub(r"\s+", " ", m.group(1)) for m in QUICK1_IMPORT.finditer(f.read()))
    assert seen == {"QtQuick 1.0", "QtQuick 1.1", "Qt 4.7"}


@pytest.mark.parametrize("page", PAGES)
def test_page_is_quick1_with_handle_signal(page):
    with open(os.path.join(CORPUS, page), encoding="utf-8") as f:
        text = strip_comments(f.read())
    assert QUICK1_IMPORT.search(text), page + " does not import QtQuick 1"
    assert not re.search(r"import\s+QtQuick\s+2", text)
    # The root object's own function: the first function declaration at nesting depth one.
    depth = 0
    found = False
    for m in re.finditer(r"[{}]|function\s+handleSignal\s*\(\s*data\s*\)", text):
        token = m.group(0)
        if token == "{":
            depth += 1
        elif token == "}":
            depth -= 1
        elif depth == 1:
            found = True
    assert found, page + ": the root object has no function handleSignal(data)"
