# SPDX-License-Identifier: MIT
"""A reader for the .qmltypes files the build writes: enough of the QML object notation to list
components, their exports and their methods and signals with parameter and return types."""

import re

TOKEN = re.compile(r'\s*(?://[^\n]*|"(?:[^"\\]|\\.)*"|[A-Za-z_][\w.]*|-?\d+|[{}\[\]:;,])')


def _tokens(text):
    pos = 0
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            if text[pos:].strip():
                raise ValueError("cannot read qmltypes at %r" % text[pos:pos + 40])
            return
        pos = m.end()
        tok = m.group(0).strip()
        if tok and not tok.startswith("//"):
            yield tok


def _value(toks, i):
    tok = toks[i]
    if tok == "[":
        items, i = [], i + 1
        while toks[i] != "]":
            if toks[i] != ",":
                item, i = _value(toks, i)
                items.append(item)
            else:
                i += 1
        return items, i + 1
    if tok.startswith('"'):
        return tok[1:-1], i + 1
    if tok in ("true", "false"):
        return tok == "true", i + 1
    return tok, i + 1


def _object(toks, i):
    """toks[i] is the type name; returns ({"kind", fields..., "children"}, next index)."""
    obj = {"kind": toks[i], "children": []}
    assert toks[i + 1] == "{", toks[i:i + 3]
    i += 2
    while toks[i] != "}":
        if toks[i] == ";":
            i += 1
        elif toks[i + 1] == "{":
            child, i = _object(toks, i)
            obj["children"].append(child)
        elif toks[i + 1] == ":":
            obj[toks[i]], i = _value(toks, i + 2)
        else:
            raise ValueError("unexpected %r" % toks[i:i + 3])
    return obj, i + 1


def parse(text):
    """The Module object of a qmltypes file."""
    toks = list(_tokens(re.sub(r"^import .*$", "", text, flags=re.M)))
    return _object(toks, toks.index("Module"))[0]


def components(module):
    return {c["name"]: c for c in module["children"] if c["kind"] == "Component"}


# Qt 5's registrar writes QML's name where Qt 6's keeps the C++ one.
CPP_NAMES = {"string": "QString"}


def _type(name):
    return CPP_NAMES.get(name, name)


def signature(member):
    """"name(type param, ...) -> type" of a Method or Signal, with C++ type names."""
    params = ", ".join("%s %s" % (_type(p["type"]), p["name"])
                       for p in member["children"] if p["kind"] == "Parameter")
    return "%s(%s) -> %s" % (member["name"], params, _type(member.get("type", "void")))
