#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Remakes the WAV files of this folder: two written by sox, and from the 8 kHz one the same sound
# with an odd-length LIST/INFO comment chunk before "data", once with the pad byte RIFF asks for
# and once without it. sox 14.4 writes no comment chunk into WAV files itself (--comment is
# dropped), so that chunk is spliced in here.
set -euo pipefail
cd "$(dirname "$0")"
sox -D -n -r 8000 -c 1 -b 16 sox_8k.wav synth 0.01 sine 1000
sox -D -n -r 16000 -c 1 -b 16 sox_16k.wav synth 0.01 sine 1000
python3 - <<'PY'
import struct
wav = open("sox_8k.wav", "rb").read()
at = wav.index(b"data")
comment = b"tap"
body = b"INFO" + b"ICMT" + struct.pack("<I", len(comment)) + comment
assert len(body) % 2 == 1
chunk = b"LIST" + struct.pack("<I", len(body)) + body
for name, pad in (("list_padded.wav", b"\0"), ("list_unpadded.wav", b"")):
    inner = wav[12:at] + chunk + pad + wav[at:]
    open(name, "wb").write(b"RIFF" + struct.pack("<I", 4 + len(inner)) + b"WAVE" + inner)
PY
