#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the Qt 6 and the Qt 5 variants and runs every test of both,
# runs clang-tidy and cppcheck over the sources, runs the whole suite again under AddressSanitizer
# with UndefinedBehaviorSanitizer and under ThreadSanitizer, runs the fuzz targets over their
# seeds, builds and checks the Debian package, and last cross-builds for ARM and runs the
# end-to-end tests of those builds under qemu-user. Every step runs; the status is that of the worst.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh

status=0
step() {
    local started=$SECONDS
    echo "=== $*"
    "$@" || status=1
    echo "=== $1 ${2:-} took $((SECONDS - started)) s"
}

suite() {
    local dir=$1
    shift
    bash scripts/build.sh "$dir" "$@" &&
        ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" --timeout 900
}

# Images without systemd: the process built without libsystemd, its start-up and its init script.
# Without tests the build is the process and what is installed with it, about one build of it.
nosystemd() {
    local dir=build/nosd
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORIX_WERROR=ON \
        -DDORIX_SYSTEMD=OFF -DDORIX_BUILD_TESTS=OFF >/dev/null &&
        cmake --build "$dir" -j"$(nproc)" &&
        DORIX_BIN="$top/$dir/src/app/dorix" DORIX_WEXO="$top/$dir/wexo/libwexo.so" \
            DORIX_FBSTUB="$top/$dir/sim/libfbstub.so" PYTHONPATH="$top/sim" \
            /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/e2e/test_startup.py \
            tests/e2e/test_deploy.py
}

step suite build/qt6
step bash scripts/lint.sh build/qt6
step suite build/qt5 -DDORIX_QT5=ON
step nosystemd
step suite build/asan -DDORIX_SANITIZE=address,undefined
step suite build/tsan -DDORIX_SANITIZE=thread
step bash scripts/fuzz.sh build/fuzz
step bash scripts/package.sh
# Adds the armhf architecture and its packages (and an armel sysroot) on first use, so they come
# after everything else. armel is run as an ARM926: no ARMv6 or ARMv7 instruction slips in.
step bash scripts/cross-build.sh armhf build/armhf
step bash scripts/cross-build.sh armel build/armel
# The device class's budget, in its short form: keeps the instruction-counting benchmark working
# (figures only, nothing is judged; the full form is run by hand).
step /usr/bin/python3 bench/device_budget.py --build build/armel --short
exit $status
