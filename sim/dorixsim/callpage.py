# SPDX-License-Identifier: MIT
"""A test page that answers calls through the product's real command path: the test sends
"qml <n> <op> <arg>" on /DorixCmdQ, the page logs every text it is handed as "signal:<text>",
runs `run(op, arg)` for a numbered one and logs "done <n> <result as JSON>"."""

import json


def call_page(cases, imports="", members=""):
    """QML of such a page. `cases` are the `case "<op>": ...` lines of its switch, `imports` more
    import lines, `members` more members of the root item."""
    return ("import QtQuick 2.0\n" + imports +
            "Item {\n"
            "    width: 640; height: 480\n" + members +
            "    function run(op, arg) {\n"
            "        switch (op) {\n" + cases.lstrip("\n") +
            "        }\n"
            "        return \"unknown op \" + op\n"
            "    }\n"
            "    function handleSignal(data) {\n"
            "        var text = \"\" + data\n"
            "        console.log(\"signal:\" + text)\n"
            "        var m = /^(\\d+) (\\S+) ?([\\s\\S]*)$/.exec(text)\n"
            "        if (m)\n"
            "            console.log(\"done \" + m[1] + \" \" + JSON.stringify(run(m[2], m[3])))\n"
            "    }\n"
            "}\n")


class PageCaller:
    """Calls the page of call_page() in a running device: one command on /DorixCmdQ per call,
    answered in the page log."""

    def __init__(self, dev, timeout=10):
        self.dev, self.timeout = dev, timeout
        self.serial = 0
        self.sent = []      # every text put on /DorixCmdQ through this caller, in order

    def call(self, op, arg=""):
        self.serial += 1
        text = "qml %d %s" % (self.serial, op) + (" " + arg if arg else "")
        data = text.encode("latin-1")
        assert len(data) <= 64, text
        self.sent.append(text)
        self.dev.send_cmd(data)
        prefix = "done %d " % self.serial
        line = self.dev.wait_page_log(lambda l: l.startswith(prefix), timeout=self.timeout)
        return json.loads(line[len(prefix):])

    def sentinel(self, name):
        """A plain page text behind everything sent so far: once the page has it, the bridge has
        acted on every command queued before it."""
        text = "qml " + name
        self.sent.append(text)
        self.dev.send_cmd(text.encode())
        self.dev.wait_page_log("signal:" + name, timeout=self.timeout)
