#!/usr/bin/env bash
# Installs what is missing, builds the Qt 6 and the Qt 5 variants and runs every test of both.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh

status=0
run_suite() {
    local dir=$1
    shift
    echo "=== $dir"
    bash scripts/build.sh "$dir" "$@"
    ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" --timeout 600 || status=1
}

run_suite build/qt6
run_suite build/qt5 -DDORIX_QT5=ON
exit $status
