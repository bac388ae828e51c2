#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cross-build.sh <armhf|armel> [--no-test] [build dir [pytest arguments...]]
#
# Builds the process, libwexo.so and the sandbox's framebuffer preload for a 32-bit ARM device
# class against Debian's packages, then runs end-to-end tests (the set below unless pytest
# arguments name others, e.g. tests/e2e for all of them) with the ARM binaries under qemu-user
# emulation in the device sandbox, so that the ARM build is known to work and not only to link.
#   armhf  ARMv7, hardware floating point; emulated with qemu's default (newest) CPU.
#   armel  ARMv5TE, soft float: the ARM926EJ-S SoCs; emulated as an ARM926, so that an ARMv6 or
#          ARMv7 instruction anywhere in the process or its libraries stops the run.
# Installs what it needs from Debian's archive. The build dir defaults to build/<architecture>.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

arch=${1:-}
case $arch in
    armhf) triplet=arm-linux-gnueabihf cpu="" ;;
    armel) triplet=arm-linux-gnueabi cpu=arm926 ;;
    *) echo "usage: $0 <armhf|armel> [--no-test] [build dir [pytest arguments...]]" >&2; exit 2 ;;
esac
shift

run_tests=1
if [ "${1:-}" = "--no-test" ]; then
    run_tests=0
    shift
fi
dir=${1:-$top/build/$arch}
case $dir in /*) ;; *) dir=$PWD/$dir ;; esac
[ $# -eq 0 ] || shift
tests=("$@")
# By default the part of the suite that shows the ARM build doing its job: start-up and the
# status file, commands reaching the page, the framebuffer bytes of the display layers, the touch
# controller, the service manager's notify protocol, the install layout and the QtQuick 1 pages,
# in about half the time of the whole suite under emulation. test_sandbox.py has no place in an ARM run at all: it
# checks the sandbox's own stand-ins with programs of the build machine, which cannot load the
# ARM preload (everything else: tests/e2e --ignore=tests/e2e/test_sandbox.py).
if [ ${#tests[@]} -eq 0 ]; then
    tests=(tests/e2e/test_startup.py tests/e2e/test_bridge.py tests/e2e/test_display.py
           tests/e2e/test_deploy.py)
    [ ! -f "$top/tests/e2e/test_touch.py" ] || tests+=(tests/e2e/test_touch.py)
    [ ! -f "$top/tests/e2e/test_quick1.py" ] || tests+=(tests/e2e/test_quick1.py)
    [ ! -f "$top/tests/e2e/test_touch_noise.py" ] || tests+=(tests/e2e/test_touch_noise.py)
fi

# Host side: the cross compiler, Qt's host tools (moc and the CMake packages that describe them
# live in the native -dev packages), the emulator and what the sandbox runs on.
native=(
    cmake ninja-build pkg-config file binutils
    "crossbuild-essential-$arch"
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
    qemu-user-static
    bubblewrap python3 python3-pytest
)
# Target side: the libraries the process links and what it loads at run time (platform and
# tslib input plugins come with libqt6gui6, the QML modules the pages import).
target=(
    qt6-base-dev qt6-base-private-dev qt6-declarative-dev libasound2-dev libsystemd-dev libts-dev libfontconfig-dev
    qml6-module-qtquick qml6-module-qtqml-workerscript qml6-module-qtquick-window
    qt6-declarative-private-dev qml6-module-qtqml-models qml6-module-qtquick-localstorage
    qml6-module-qt-labs-folderlistmodel libqt6sql6-sqlite libqt6svg6
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt_get() {
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 "$@"
}

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

start=$(date +%s)
need_update=0
if ! grep -qx "$arch" <<<"$(dpkg --print-foreign-architectures)"; then
    $sudo dpkg --add-architecture "$arch"
    need_update=1
fi
missing=()
for package in "${native[@]}"; do
    installed "$package" || missing+=("$package")
done
sysroot=""
if [ "$arch" = armhf ]; then
    for package in "${target[@]}"; do
        installed "$package:armhf" || missing+=("$package:armhf")
    done
else
    # The target's packages as a fresh armel system would install them, resolved against an
    # empty package database of its own, downloaded into apt's cache and unpacked into the
    # sysroot. Nothing of armel is installed on the build machine, so its own packages keep
    # whatever (security) versions they have.
    sysroot=$dir/sysroot
    apt_armel=(-o Dir::State::status="$dir/sysroot-status" -o APT::Architecture=armel
               -o APT::Architectures::=armel -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
               --no-install-recommends -y -q)
fi
if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
    [ ${#missing[@]} -eq 0 ] || echo "Installing: ${missing[*]}"
    apt_get update -q
    [ ${#missing[@]} -eq 0 ] || apt_get install -y -q --no-install-recommends "${missing[@]}"
fi
if [ -n "$sysroot" ]; then
    mkdir -p "$dir"
    : > "$dir/sysroot-status"
    # "Inst name (version release [arch])" for every package of the closure, followed by "[]" for
    # one that is configured together with others.
    plan=$(apt-get "${apt_armel[@]}" -s install "${target[@]}" libc6-dev | sed -n \
           's/^Inst \([^ ]*\) (\([^ ]*\) [^[]*\[\([a-z0-9]*\)\]).*/\1_\2_\3.deb/p' | sed 's/:/%3a/g' |
           sort)
    [ -n "$plan" ] || { echo "cannot resolve the armel packages" >&2; exit 1; }
    if [ ! -d "$sysroot" ] || [ "$plan" != "$(cat "$dir/sysroot.debs" 2>/dev/null)" ]; then
        apt_get "${apt_armel[@]}" --download-only install "${target[@]}" libc6-dev >/dev/null
        rm -rf "$sysroot" "$dir/sysroot.debs"
        mkdir -p "$sysroot"
        for deb in $plan; do
            dpkg-deb -x "/var/cache/apt/archives/$deb" "$sysroot"
        done
        # Merged /usr, as Debian installs it: the linker then finds every library (libc's live
        # in /lib) in the one directory it searches in a sysroot.
        for top_dir in bin sbin lib; do
            if [ -d "$sysroot/$top_dir" ] && [ ! -L "$sysroot/$top_dir" ]; then
                mkdir -p "$sysroot/usr/$top_dir"
                cp -a "$sysroot/$top_dir/." "$sysroot/usr/$top_dir/"
                rm -rf "${sysroot:?}/$top_dir"
            fi
            ln -sfn "usr/$top_dir" "$sysroot/$top_dir"
        done
        # The emulator opens a path in the sysroot before the same path in the device sandbox:
        # the packages' configuration (Debian's /etc/ts.conf, say) would hide the device's.
        rm -rf "${sysroot:?}/etc" "${sysroot:?}/var"
        # Absolute links (libfoo.so -> /lib/...) would leave the sysroot for the build machine.
        find "$sysroot" -lname '/*' | while read -r link; do
            target_path=$(readlink "$link")
            ln -snf "$(realpath -m --relative-to="$(dirname "$link")" "$sysroot$target_path")" \
                "$link"
        done
        echo "$plan" > "$dir/sysroot.debs"
    fi
fi
echo "package installation took $(($(date +%s) - start)) s"

start=$(date +%s)
cmake -S "$top" -B "$dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-$arch.cmake" ${sysroot:+-DCMAKE_SYSROOT="$sysroot"} \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORIX_WERROR=ON -DDORIX_BUILD_TESTS=OFF -DDORIX_BUILD_BENCHMARKS=ON >/dev/null
# Without tests: what runs on the device, what is installed with it, the sandbox's preload and
# the benchmark programs (bench/device_budget.py runs bare_view beside the interface).
cmake --build "$dir" -j"$(nproc)"
echo "$arch build took $(($(date +%s) - start)) s"

bin=$dir/src/app/dorix
wexo=$dir/wexo/libwexo.so
fbstub=$dir/sim/libfbstub.so
for f in "$bin" "$wexo" "$fbstub"; do
    description=$(file -L "$f")
    echo "$description"
    [[ $description =~ "ELF 32-bit LSB ".*" ARM, EABI5" ]] ||
        { echo "not an ARM binary: $f" >&2; exit 1; }
    # The build attributes name the architecture the code was compiled for.
    attributes=$(readelf -A "$f")
    case $arch in
        armhf) want="Tag_CPU_arch: v7" ;;
        armel) want="Tag_CPU_arch: v5TE" ;;
    esac
    grep -q "$want\$" <<<"$attributes" ||
        { echo "$f is not built for $want:" >&2; echo "$attributes" >&2; exit 1; }
done

[ $run_tests -eq 1 ] || exit 0

# Without binfmt_misc the kernel cannot start an ARM binary by itself: the sandbox puts the
# emulator named by DORIX_RUNNER in front of the process (sim/dorixsim/sandbox.py). The preload
# library reaches the emulated process through the environment, which qemu hands on to it (and
# on to the shell commands the pages run, whose host loader then reports that it cannot preload
# an ARM library and goes on without it).
runner="$(command -v qemu-arm-static)${cpu:+ -cpu $cpu}"
if [ -n "$sysroot" ]; then
    # The sysroot is the emulator's root for the loader and the libraries (-L). qemu sends open
    # and access there but not statx, which Qt looks for its plugins and QML modules with: those
    # are named by their paths in the sysroot.
    qt=$sysroot/usr/lib/$triplet/qt6
    runner="/usr/bin/env QT_PLUGIN_PATH=$qt/plugins QML_IMPORT_PATH=$qt/qml $runner -L $sysroot"
fi
cd "$top"
start=$(date +%s)
status=0
DORIX_RUNNER="$runner" DORIX_BIN="$bin" DORIX_WEXO="$wexo" DORIX_FBSTUB="$fbstub" \
    PYTHONPATH="$top/sim" \
    /usr/bin/python3 -m pytest -q -p no:cacheprovider "${tests[@]}" || status=$?
echo "$arch end-to-end run took $(($(date +%s) - start)) s"
exit $status
