#!/usr/bin/env bash
# cross-build-armhf.sh [--no-test] [build dir [pytest arguments...]]
#
# Builds the process, libwexo.so and the sandbox's framebuffer preload for 32-bit ARM (armhf)
# against Debian's multiarch packages, then runs end-to-end tests (the set below unless pytest
# arguments name others, e.g. tests/e2e for all of them) with the ARM binaries under qemu-user
# emulation in the device sandbox, so that the ARM build is known to work and not only to link.
# Installs what it needs from Debian's archive (adding the armhf architecture to dpkg once). The
# build dir defaults to build/armhf.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

run_tests=1
if [ "${1:-}" = "--no-test" ]; then
    run_tests=0
    shift
fi
dir=${1:-$top/build/armhf}
case $dir in /*) ;; *) dir=$PWD/$dir ;; esac
[ $# -eq 0 ] || shift
tests=("$@")
# By default the part of the suite that shows the ARM build doing its job: start-up and the
# status file, commands reaching the page, the framebuffer bytes of the display layers, the
# service manager's notify protocol and the install layout, in about half the time of the whole
# suite under emulation. test_sandbox.py has no place in an ARM run at all: it checks the
# sandbox's own stand-ins with programs of the build machine, which cannot load the ARM preload
# (everything else: tests/e2e --ignore=tests/e2e/test_sandbox.py).
[ ${#tests[@]} -gt 0 ] || tests=(tests/e2e/test_startup.py tests/e2e/test_bridge.py
                                 tests/e2e/test_display.py tests/e2e/test_deploy.py)

# Host side: the cross compiler, Qt's host tools (moc and the CMake packages that describe them
# live in the native -dev packages), the emulator and what the sandbox runs on.
native=(
    cmake ninja-build pkg-config file
    crossbuild-essential-armhf
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
    qemu-user-static
    bubblewrap python3 python3-pytest
)
# Target side: the libraries the process links and what it loads at run time (platform and
# tslib input plugins come with libqt6gui6, the QML modules the pages import).
target=(
    qt6-base-dev qt6-declarative-dev libasound2-dev libsystemd-dev libts-dev
    qml6-module-qtquick qml6-module-qtqml-workerscript qml6-module-qtquick-window
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt_get() {
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 "$@"
}

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

need_update=0
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
    $sudo dpkg --add-architecture armhf
    need_update=1
fi
missing=()
for package in "${native[@]}"; do
    installed "$package" || missing+=("$package")
done
for package in "${target[@]}"; do
    installed "$package:armhf" || missing+=("$package:armhf")
done
if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
    echo "Installing: ${missing[*]}"
    start=$(date +%s)
    apt_get update -q
    [ ${#missing[@]} -eq 0 ] || apt_get install -y -q --no-install-recommends "${missing[@]}"
    echo "package installation took $(($(date +%s) - start)) s"
fi

start=$(date +%s)
cmake -S "$top" -B "$dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-armhf.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORIX_WERROR=ON -DDORIX_BUILD_TESTS=OFF >/dev/null
# Only what runs on the device and in its sandbox.
cmake --build "$dir" -j"$(nproc)" --target dorix wexo fbstub
echo "armhf build took $(($(date +%s) - start)) s"

bin=$dir/src/app/dorix
wexo=$dir/wexo/libwexo.so
fbstub=$dir/sim/libfbstub.so
for f in "$bin" "$wexo" "$fbstub"; do
    description=$(file -L "$f")
    echo "$description"
    [[ $description =~ "ELF 32-bit LSB ".*" ARM, EABI5" ]] ||
        { echo "not an armhf binary: $f" >&2; exit 1; }
done

[ $run_tests -eq 1 ] || exit 0

# Without binfmt_misc the kernel cannot start an ARM binary by itself: the sandbox puts the
# emulator named by DORIX_RUNNER in front of the process (sim/dorixsim/sandbox.py). The preload
# library reaches the emulated process through the environment, which qemu hands on to it (and
# on to the shell commands the pages run, whose host loader then reports that it cannot preload
# an ARM library and goes on without it).
cd "$top"
start=$(date +%s)
status=0
DORIX_RUNNER="$(command -v qemu-arm-static)" DORIX_BIN="$bin" DORIX_WEXO="$wexo" \
    DORIX_FBSTUB="$fbstub" PYTHONPATH="$top/sim" \
    /usr/bin/python3 -m pytest -q -p no:cacheprovider "${tests[@]}" || status=$?
echo "armhf end-to-end run took $(($(date +%s) - start)) s"
exit $status
