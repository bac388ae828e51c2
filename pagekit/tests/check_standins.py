#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Compares the stand-in services of the page test kit with the module description that the
build generates from the real classes (plim.qmltypes): every type the module exports must have a
stand-in with the same methods and signals (names, parameter names and types, return types),
and a stand-in may offer nothing the device does not. Prints each difference; exit status 1 when
there is one.

    check_standins.py PLIM_QMLTYPES STAND_IN_DIR [--base QML_TYPE=HEADER ...]

A stand-in whose root is one of the kit's compiled types (--base) has that type's signals too,
read from the `signals:` section of its C++ header.
"""

import argparse
import os
import re
import sys

# One spelling per type: Qt 6's description names C++ types, Qt 5's some QML ones, and the
# stand-ins' annotations are QML types.
SAME_TYPE = {"QString": "string", "QVariant": "var", "real": "double"}
# The kit's own scripting object: not part of the device's module.
KIT_ONLY = {"PlimStandIns"}

TOKEN = re.compile(r'\s+|//[^\n]*|/\*.*?\*/|"(?:[^"\\]|\\.)*"|[{}\[\]:;,]|[^\s{}\[\]:;,"]+', re.S)


def tokens(text):
    for match in TOKEN.finditer(text):
        token = match.group(0)
        if token.isspace() or token.startswith("//") or token.startswith("/*"):
            continue
        yield token


def parse_object(stream, name):
    """A qmltypes object after its "{": {"name", "props", "children"}."""
    node = {"name": name, "props": {}, "children": []}
    for token in stream:
        if token == "}":
            return node
        if token == ";":
            continue
        following = next(stream)
        if following == "{":
            node["children"].append(parse_object(stream, token))
        elif following == ":":
            node["props"][token] = parse_value(stream)
        else:
            raise ValueError("unexpected %r after %r" % (following, token))
    raise ValueError("unterminated object %s" % name)


def parse_value(stream):
    token = next(stream)
    if token == "[":
        values = []
        for item in stream:
            if item == "]":
                return values
            if item != ",":
                values.append(item.strip('"'))
        raise ValueError("unterminated list")
    return token.strip('"')


def same_type(name):
    return SAME_TYPE.get(name, name)


def real_api(path):
    """{exported name: {(kind, name): (return type, [(param name, type)])}}"""
    with open(path, encoding="utf-8") as f:
        stream = tokens(f.read())
    if next(stream) != "import":
        raise ValueError("%s: not a qmltypes file" % path)
    while next(stream) != "Module":
        pass
    if next(stream) != "{":
        raise ValueError("%s: no Module" % path)
    module = parse_object(stream, "Module")
    api = {}
    for component in module["children"]:
        exports = component["props"].get("exports", [])
        for export in exports if isinstance(exports, list) else [exports]:
            match = re.match(r"vond\.plim/(\w+) ", export)
            if not match:
                continue
            members = {}
            for member in component["children"]:
                if member["name"] not in ("Method", "Signal"):
                    continue
                kind = member["name"].lower()
                params = [(p["props"].get("name", ""), same_type(p["props"].get("type", "")))
                          for p in member["children"] if p["name"] == "Parameter"]
                returns = same_type(member["props"].get("type", "void"))
                members[(kind, member["props"]["name"])] = (returns, params)
            api[match.group(1)] = members
    return api


FUNCTION = re.compile(r"^\s*function\s+(\w+)\s*\(([^)]*)\)\s*(?::\s*(\w+))?\s*\{", re.M)
SIGNAL = re.compile(r"^\s*signal\s+(\w+)\s*(?:\(([^)]*)\))?", re.M)


CPP_SIGNAL = re.compile(r"^\s*void\s+(\w+)\s*\(([^)]*)\)\s*;", re.M)
ROOT_TYPE = re.compile(r"^(\w+)\s*\{", re.M)


def header_signals(path):
    """{("signal", name): ("void", [(param name, type)])} of a header's `signals:` section."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    section = re.search(r"^signals:\n(.*?)^(?:\w[^\n]*:|};)", text, re.M | re.S)
    found = {}
    for match in CPP_SIGNAL.finditer(section.group(1) if section else ""):
        params = []
        for param in filter(None, (p.strip() for p in match.group(2).split(","))):
            ptype, pname = param.replace("const ", "").replace("&", "").split()
            params.append((pname, same_type(ptype)))
        found[("signal", match.group(1))] = ("void", params)
    return found


def stand_in_api(directory, bases=None):
    """The same shape for the stand-ins, read from the module's qmldir and QML files; problems
    that make a stand-in unreadable are returned as a list of texts. `bases` maps the kit's
    compiled types to their headers."""
    api, problems = {}, []
    bases = bases or {}
    with open(os.path.join(directory, "qmldir"), encoding="utf-8") as f:
        entries = [line.split() for line in f if line.strip()]
    for entry in entries:
        if entry[0] in ("module", "plugin", "optional", "classname", "typeinfo", "depends",
                        "import"):
            continue
        if entry[0] == "singleton":
            entry = entry[1:]
        name, _version, file_name = entry
        if name in KIT_ONLY:
            continue
        with open(os.path.join(directory, file_name), encoding="utf-8") as f:
            text = f.read()
        members = {}
        root = ROOT_TYPE.search(text)
        if root and root.group(1) in bases:
            members.update(header_signals(bases[root.group(1)]))
        for match in FUNCTION.finditer(text):
            params = []
            for param in filter(None, (p.strip() for p in match.group(2).split(","))):
                pname, _, ptype = (part.strip() for part in param.partition(":"))
                if not ptype:
                    problems.append("%s.%s: parameter %s has no type" % (name, match.group(1),
                                                                        pname))
                params.append((pname, same_type(ptype)))
            returns = match.group(3)
            members[("method", match.group(1))] = (same_type(returns or "void"), params)
        for match in SIGNAL.finditer(text):
            params = []
            for param in filter(None, (p.strip() for p in (match.group(2) or "").split(","))):
                ptype, pname = param.split()
                params.append((pname, same_type(ptype)))
            members[("signal", match.group(1))] = ("void", params)
        api[name] = members
    return api, problems


def signature(kind, name, info):
    returns, params = info
    return "%s %s %s(%s)" % (kind, returns, name, ", ".join("%s %s" % (t, n) for n, t in params))


def compare(real, stand_in):
    problems = []
    for type_name in sorted(set(real) | set(stand_in)):
        if type_name not in stand_in:
            problems.append("%s: the module exports it, the kit has no stand-in" % type_name)
            continue
        if type_name not in real:
            problems.append("%s: a stand-in for a type the module does not export" % type_name)
            continue
        want, have = real[type_name], stand_in[type_name]
        for key in sorted(set(want) | set(have)):
            kind, name = key
            if key not in have:
                problems.append("%s: missing %s" % (type_name, signature(kind, name, want[key])))
            elif key not in want:
                problems.append("%s: %s is not in the module"
                                % (type_name, signature(kind, name, have[key])))
            elif want[key] != have[key]:
                problems.append("%s: %s, the module has %s" % (
                    type_name, signature(kind, name, have[key]),
                    signature(kind, name, want[key])))
    return problems


def main(argv):
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("qmltypes")
    parser.add_argument("kit")
    parser.add_argument("--base", action="append", default=[], metavar="QML_TYPE=HEADER")
    args = parser.parse_args(argv[1:])
    real = real_api(args.qmltypes)
    if not real:
        print("%s exports no vond.plim type" % args.qmltypes)
        return 1
    bases = dict(base.split("=", 1) for base in args.base)
    stand_in, problems = stand_in_api(args.kit, bases)
    problems += compare(real, stand_in)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
