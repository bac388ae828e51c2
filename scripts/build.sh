#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# build.sh <build dir> [cmake options...]: configures (once) and builds one tree.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORIX_WERROR=ON "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
