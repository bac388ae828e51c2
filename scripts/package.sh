#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# package.sh [output dir]: builds the Debian packages for this machine's architecture (without the
# test suite, which scripts/test.sh runs), checks them with lintian at its strictest (only
# overrides that carry their reason pass), and looks into the .debs without installing them:
# dorix's files, the absence of our libwexo.so and of the test aids, the process's library search
# path, the dependencies and the maintainer scripts that enable, start and stop the service; and
# dorix-pagekit's kit, run as the page guide runs it. The build happens in a copy of the
# tree under a temporary directory (dpkg-buildpackage writes beside the source tree), which is
# kept as the output dir when one is given and removed otherwise.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
started=$SECONDS

# The project's build dependencies, then the packaging tools.
bash "$top/scripts/install-deps.sh"
tools=(debhelper dpkg-dev fakeroot lintian binutils)
missing=()
for package in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
fi
(cd "$top" && dpkg-checkbuilddeps)

if [ $# -gt 0 ]; then
    work=$1
    mkdir -p "$work"
    work=$(cd "$work" && pwd)
else
    work=$(mktemp -d /tmp/dorix-package.XXXXXX)
    trap 'rm -rf "$work"' EXIT
fi
version=$(cd "$top" && dpkg-parsechangelog -SVersion)
# The package's version is the project's: a release bumps both.
project_version=$(sed -n 's/^project(dorix VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
[ "$version" = "$project_version" ] ||
    { echo "debian/changelog has $version, CMakeLists.txt $project_version" >&2; exit 1; }
src=$work/dorix-$version
rm -rf "$src"
mkdir -p "$src"

# The tracked files as they are in the tree (uncommitted edits included); untracked files, build
# trees and version control stay out.
cd "$top"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached |
        while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
        tar --null -T - -cf - | tar -xf - -C "$src"
else
    tar --exclude='./build*' --exclude=./.git --exclude='./obj-*' -cf - . | tar -xf - -C "$src"
fi

echo "=== dpkg-buildpackage in $src"
(cd "$src" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" \
    dpkg-buildpackage -us -uc -b -Pnocheck >"$work/build.log" 2>&1) ||
    { tail -n 60 "$work/build.log"; echo "package build failed: $work/build.log" >&2; exit 1; }

arch=$(dpkg-architecture -qDEB_HOST_ARCH)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
deb=$work/dorix_${version}_${arch}.deb
kit_deb=$work/dorix-pagekit_${version}_${arch}.deb
changes=$work/dorix_${version}_${arch}.changes
ls -l "$deb" "$kit_deb"
# The unit goes where this machine's systemd reads units, as the build asks it: /lib/systemd/system
# on Debian 12, /usr/lib/systemd/system where /usr is merged.
unit=$(pkg-config --variable=systemdsystemunitdir systemd)/dorix.service
unit=${unit#/}

status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

echo "=== lintian"
lintian -I -E --pedantic --fail-on error,warning,info,pedantic,experimental "$changes" ||
    fail "lintian reports tags that are not overridden"

echo "=== contents"
root=$work/root
control=$work/control
rm -rf "$root" "$control"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$control"

for f in usr/bin/dorix "$unit" usr/share/man/man8/dorix.8.gz \
         usr/share/doc/dorix/copyright usr/share/doc/dorix/device-integration.md \
         usr/share/doc/dorix/page-api.md usr/share/dorix/examples/demo/main.qml \
         usr/share/doc/dorix/examples/device/asound.conf; do
    [ -f "$root/$f" ] || fail "missing /$f"
done
[ -x "$root/usr/bin/dorix" ] || fail "/usr/bin/dorix is not executable"
# The touch reader, where the interface looks for it from its own folder.
[ -x "$root/usr/libexec/dorix/dorix-touch" ] ||
    fail "/usr/libexec/dorix/dorix-touch is missing or not executable"
grep -qx 'ExecStart=/usr/bin/dorix' "$root/$unit" ||
    fail "the unit does not start /usr/bin/dorix"
# Test aids stay out: our libwexo.so (the device maker's is on the device), the framebuffer
# stand-in, the page test kit.
aids=$(find "$root" -name 'libwexo*' -o -name 'libfbstub*' -o -name pagekit)
[ -z "$aids" ] || fail "the package carries test aids: $aids"
runpath=$(readelf -d "$root/usr/bin/dorix" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = "/usr/lib:/opt/vond/lib" ] || fail "RUNPATH is '$runpath'"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libts0 libqt6gui6 libqt6quick6 libasound2 qml6-module-qtquick \
               qml6-module-qtquick-window qml6-module-qtqml-workerscript alsa-utils; do
    [[ ", $depends," =~ ,\ $package[\ ,] ]] || fail "Depends lacks $package"
done

# dh_installsystemd's snippets: enabled and started on installation, stopped before removal.
grep -q "deb-systemd-helper enable 'dorix.service'" "$control/postinst" ||
    fail "postinst does not enable dorix.service"
grep -q "_dh_action=start" "$control/postinst" &&
    grep -q "deb-systemd-invoke \$_dh_action 'dorix.service'" "$control/postinst" ||
    fail "postinst does not start dorix.service"
grep -q "deb-systemd-invoke stop 'dorix.service'" "$control/prerm" ||
    fail "prerm does not stop dorix.service"
grep -q "deb-systemd-helper purge 'dorix.service'" "$control/postrm" ||
    fail "postrm does not forget dorix.service on purge"

echo "=== dorix-pagekit"
kit_root=$work/kit-root
rm -rf "$kit_root"
dpkg-deb -x "$kit_deb" "$kit_root"
# Where the page guide says the kit is, and nothing of the process.
kit=$kit_root/usr/lib/$multiarch/dorix/pagekit/qml
for f in "$kit/vond/plim/qmldir" "$kit/vond/plim/libplimstandins.so" \
         "$kit_root/usr/share/dorix/pagekit/example/tst_doorpage.qml" \
         "$kit_root/usr/share/doc/dorix-pagekit/page-api.md"; do
    [ -f "$f" ] || fail "dorix-pagekit lacks ${f#"$kit_root"}"
done
grep -qF "/usr/lib/$multiarch/dorix/pagekit/qml" "$top/docs/page-api.md" ||
    [ "$multiarch" != x86_64-linux-gnu ] || fail "docs/page-api.md does not name the kit's folder"
strays=$(find "$kit_root" -name dorix -path '*/bin/*' -o -name 'libwexo*' -o -name '*.service')
[ -z "$strays" ] || fail "dorix-pagekit carries the process's files: $strays"
kit_depends=$(dpkg-deb -f "$kit_deb" Depends)
echo "Depends: $kit_depends"
for package in libqt6qml6 qml6-module-qttest qt6-declarative-dev-tools; do
    [[ ", $kit_depends," =~ ,\ $package[\ ,] ]] || fail "dorix-pagekit's Depends lacks $package"
done
# The guide's example test, run with the packaged kit as the guide runs it.
if [ -x /usr/lib/qt6/bin/qmltestrunner ]; then
    QT_QPA_PLATFORM=offscreen /usr/lib/qt6/bin/qmltestrunner -import "$kit" \
        -input "$kit_root/usr/share/dorix/pagekit/example" >"$work/kit-test.log" 2>&1 ||
        { cat "$work/kit-test.log"; fail "the guide's example fails with the packaged kit"; }
else
    fail "no /usr/lib/qt6/bin/qmltestrunner to run the packaged kit with"
fi

echo "=== package.sh took $((SECONDS - started)) s"
exit $status
