# SPDX-License-Identifier: MIT
"""The folders of src/ use each other in one direction only: app wires everything and nothing
includes from app, and the includes between the other folders form no cycle."""
import pathlib
import re

SRC = pathlib.Path(__file__).resolve().parents[2] / "src"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def components():
    return sorted(p.name for p in SRC.iterdir() if p.is_dir())


def product_files(component):
    root = SRC / component
    return [p for p in root.rglob("*") if p.suffix in (".h", ".cpp") and "tests" not in p.parts]


def owner_of_header():
    owners = {}
    for component in components():
        for path in product_files(component):
            if path.suffix == ".h":
                owners.setdefault(path.name, set()).add(component)
    return owners


def uses():
    owners = owner_of_header()
    edges = {c: set() for c in components()}
    for component in components():
        for path in product_files(component):
            for name in INCLUDE.findall(path.read_text(errors="replace")):
                for owner in owners.get(pathlib.PurePath(name).name, ()):
                    if owner != component:
                        edges[component].add(owner)
    return edges


def test_header_names_are_unique_across_components():
    clashes = {name: sorted(c) for name, c in owner_of_header().items() if len(c) > 1}
    assert clashes == {}


def test_nothing_includes_from_app():
    offenders = sorted(c for c, used in uses().items() if "app" in used)
    assert offenders == []


def test_components_form_no_cycle():
    edges = uses()
    state = {}

    def visit(node, path):
        state[node] = "open"
        for nxt in sorted(edges[node]):
            if state.get(nxt) == "open":
                raise AssertionError("cycle: " + " -> ".join(path + [node, nxt]))
            if nxt not in state:
                visit(nxt, path + [node])
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            visit(node, [])
