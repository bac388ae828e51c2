# SPDX-License-Identifier: MIT
"""The module description as page authors get it: installed (cmake --install of the build in
DORIX_BUILD_DIR) to share/dorix/qml, with settings in share/dorix/examples that let Qt's qmllint
(DORIX_QMLLINT) and qmlls (DORIX_QMLLS) find it from an example page without any option."""

import json
import os
import select
import shutil
import subprocess
import time

import pytest

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
FINDING = 'Property "getString" not found on type "QmlConfig"'


def tool(name):
    path = os.environ.get(name)
    assert path and os.access(path, os.X_OK), "set %s to the Qt 6 tool" % name
    return path


@pytest.fixture(scope="module")
def demo(tmp_path_factory):
    """The installed demo folder, with the misspelt page put beside the demo pages."""
    build = os.environ.get("DORIX_BUILD_DIR")
    assert build, "set DORIX_BUILD_DIR to the build tree"
    prefix = tmp_path_factory.mktemp("prefix")
    subprocess.run(["cmake", "--install", build, "--prefix", str(prefix)], check=True,
                   stdout=subprocess.DEVNULL)
    folder = prefix / "share" / "dorix" / "examples" / "demo"
    shutil.copy(os.path.join(FIXTURES, "misspelt_service.qml"), str(folder))
    return folder


@pytest.mark.parametrize("page,fails,finding", [
    ("main.qml", False, None),
    ("misspelt_service.qml", True, FINDING),
])
def test_qmllint_uses_the_installed_module(demo, tmp_path, page, fails, finding):
    proc = subprocess.run([tool("DORIX_QMLLINT"), str(demo / page)], cwd=str(tmp_path),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          timeout=120)
    found = [l for l in proc.stdout.splitlines() if l.startswith("Warning: ")]
    assert (proc.returncode != 0, [l.split(": ", 2)[-1] for l in found]) == \
        (fails, [finding] if finding else []), proc.stdout


def lsp_message(obj):
    body = json.dumps(obj).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def first_diagnostics(proc, uri, timeout):
    """The messages of the first diagnostics qmlls publishes for `uri`."""
    buf, deadline = b"", time.monotonic() + timeout
    fd = proc.stdout.fileno()
    while True:
        left = deadline - time.monotonic()
        assert left > 0, "qmlls published no diagnostics within %ss" % timeout
        if not select.select([fd], [], [], left)[0]:
            continue
        data = os.read(fd, 65536)
        assert data, "qmlls ended: %s" % proc.stderr.read()[-2000:]
        buf += data
        while b"\r\n\r\n" in buf:
            header, rest = buf.split(b"\r\n\r\n", 1)
            length = int(header.split(b"Content-Length:")[1].split(b"\r\n")[0])
            if len(rest) < length:
                break
            body, buf = json.loads(rest[:length]), rest[length:]
            if (body.get("method") == "textDocument/publishDiagnostics" and
                    body["params"]["uri"] == uri):
                return [d["message"] for d in body["params"]["diagnostics"]]


def test_qmlls_uses_the_installed_module(demo, tmp_path):
    page = demo / "misspelt_service.qml"
    uri = "file://" + str(page)
    proc = subprocess.Popen([tool("DORIX_QMLLS")], cwd=str(tmp_path), stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        for message in [
            {"jsonrpc": "2.0", "id": 1, "method": "initialize",
             "params": {"processId": None, "rootUri": "file://" + str(demo), "capabilities": {}}},
            {"jsonrpc": "2.0", "method": "initialized", "params": {}},
            {"jsonrpc": "2.0", "method": "textDocument/didOpen",
             "params": {"textDocument": {"uri": uri, "languageId": "qml", "version": 1,
                                         "text": page.read_text()}}},
        ]:
            proc.stdin.write(lsp_message(message))
        proc.stdin.flush()
        assert first_diagnostics(proc, uri, timeout=60) == [FINDING]
    finally:
        proc.kill()
        proc.wait()
