# SPDX-License-Identifier: MIT
"""The lists of sim/README.md that describe the command lines and the test library's device: every
option of `dorix-sim run` and `dorix-sim exec`, every `dorixctl` command and every argument of
`Device()`, made from the argument parsers and from Device's signature and docstring, so that the
guide says what the code takes.

    python3 -m dorixsim.doclists            prints the lists
    python3 -m dorixsim.doclists --write    puts them into sim/README.md between their markers

A list sits between `<!-- list: NAME -->` and `<!-- end of list -->`; the text around it is the
README's own.
"""

import argparse
import inspect
import os
import re
import sys

from . import cli
from .device import Device
from .sandbox import SIM_DIR

README = os.path.join(SIM_DIR, "README.md")
BEGIN = "<!-- list: %s -->"
END = "<!-- end of list -->"


class ListError(ValueError):
    pass


def _code(text):
    # A pipe would end a table cell, even inside a code span.
    return "`%s`" % text.replace("|", "\\|")


def _cell(text):
    return " ".join(text.split()).replace("|", "\\|")


def _value_name(action):
    if action.metavar:
        return action.metavar
    if action.choices and action.option_strings:
        return "MODE"
    return action.dest.upper().replace("_", "-")


def _option(action):
    """(usage, meaning) of one option or positional argument."""
    if not action.help:
        raise ListError("%s has no help text" % (action.option_strings or action.dest))
    meaning = action.help
    if action.option_strings:
        usage = max(action.option_strings, key=len)
        if action.nargs != 0:
            usage += " " + _value_name(action)
    elif action.nargs == argparse.REMAINDER:
        usage = "-- %s..." % _value_name(action)
    else:
        usage = "[-- %s...]" % _value_name(action) if action.nargs == "*" else _value_name(action)
    if action.choices:
        meaning += "; one of " + ", ".join(str(c) for c in action.choices)
    if action.default not in (None, False, [], argparse.SUPPRESS) and "default" not in meaning:
        meaning += "; default %s" % action.default
    if isinstance(action, argparse._AppendAction) and "repeatable" not in meaning:
        meaning += "; repeatable"
    return usage, meaning


def _actions(parser):
    return [a for a in parser._actions if not isinstance(a, argparse._HelpAction)]


def _subparsers(parser):
    """{command: (its parser, its help)} in the order the parser lists them."""
    for action in parser._actions:
        if isinstance(action, argparse._SubParsersAction):
            helps = {a.dest: a.help for a in action._choices_actions}
            return {name: (sub, helps.get(name)) for name, sub in action.choices.items()}
    raise ListError("%s has no commands" % parser.prog)


def _table(rows, head):
    lines = ["| %s | %s |" % head, "|---|---|"]
    lines += ["| %s | %s |" % (_code(usage), _cell(meaning)) for usage, meaning in rows]
    return "\n".join(lines)


def sim_lists():
    """The options of dorix-sim: those of both commands, those of run, those of exec."""
    commands = _subparsers(cli.sim_parser())
    run = [_option(a) for a in _actions(commands["run"][0])]
    ex = [_option(a) for a in _actions(commands["exec"][0])]
    common = [row for row in run if row in ex]
    head = ("option", "meaning")
    return {
        "dorix-sim common": _table(common, head),
        "dorix-sim run": _table([row for row in run if row not in common], head),
        "dorix-sim exec": _table([row for row in ex if row not in common], head),
    }


def ctl_list():
    parser = cli.ctl_parser()
    rows = [_option(a) for a in _actions(parser) if a.option_strings]
    for name, (sub, help_text) in _subparsers(parser).items():
        if not help_text:
            raise ListError("dorixctl %s has no help text" % name)
        words, notes = [name], []
        for action in _actions(sub):
            value = _value_name(action)
            if action.nargs == "?":
                words.append("[%s]" % value)
            elif action.nargs == "+":
                words.append("%s..." % value)
            else:
                words.append(value)
            if action.help:
                notes.append("%s: %s" % (value, action.help))
        rows.append((" ".join(words), help_text + ("; " + "; ".join(notes) if notes else "")))
    return {"dorixctl": _table(rows, ("command", "what it does"))}


def device_arguments():
    """[(name, default, meaning)] of Device(), the meanings from its docstring's "name: text"
    entries (continuation lines indented further)."""
    params = [p for p in inspect.signature(Device.__init__).parameters.values()
              if p.name not in ("self", "tmp_path")]
    doc = inspect.getdoc(Device.__init__) or ""
    meanings, name = {}, None
    for line in doc.splitlines():
        m = re.match(r"^(\w+): (.*)$", line)
        if m:
            name = m.group(1)
            meanings[name] = m.group(2)
        elif name and line.startswith("    ") and line.strip():
            meanings[name] += " " + line.strip()
        else:
            name = None
    names = [p.name for p in params]
    undocumented = [n for n in names if n not in meanings]
    unknown = [n for n in meanings if n not in names]
    if undocumented or unknown:
        raise ListError("Device() arguments without a description: %s; described but not "
                        "taken: %s" % (undocumented, unknown))
    return [(p.name, p.default, meanings[p.name]) for p in params]


def device_list():
    lines = ["| argument | default | meaning |", "|---|---|---|"]
    for name, default, meaning in device_arguments():
        lines.append("| %s | %s | %s |" % (_code(name), _code(repr(default)), _cell(meaning)))
    return {"Device": "\n".join(lines)}


def lists():
    out = {}
    out.update(sim_lists())
    out.update(ctl_list())
    out.update(device_list())
    return out


def fill(text, made):
    """The README text with every list replaced by the one made; each list must have its markers
    in the text once."""
    for name, body in made.items():
        begin = BEGIN % name
        if text.count(begin) != 1:
            raise ListError("%s: the marker %s must appear once" % (README, begin))
        start = text.index(begin) + len(begin)
        stop = text.find(END, start)
        if stop < 0:
            raise ListError("%s: the list %s has no end marker" % (README, name))
        text = text[:start] + "\n" + body + "\n" + text[stop:]
    return text


def main(argv):
    made = lists()
    if argv == ["--write"]:
        with open(README) as f:
            text = f.read()
        with open(README, "w") as f:
            f.write(fill(text, made))
        return 0
    if argv:
        print(__doc__, file=sys.stderr)
        return 2
    for name, body in made.items():
        print("%s\n%s\n%s\n" % (BEGIN % name, body, END))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
