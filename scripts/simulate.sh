#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the process and runs it in the device sandbox with the demo
# pages. Extra arguments go to the simulator (see sim/README.md).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
bash scripts/build.sh build/qt6
exec /usr/bin/python3 sim/dorix-sim run --build build/qt6 --pages sim/pages/demo "$@"
