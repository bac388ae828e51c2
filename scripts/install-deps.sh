#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, from Debian's archive only, everything the build, the simulator and the tests use.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config git
    qt6-base-dev qt6-base-private-dev qt6-base-dev-tools qt6-declarative-dev qt6-qmllint-plugins
    qml6-module-qtqml qml6-module-qtqml-models
    qml6-module-qtquick qml6-module-qtqml-workerscript qml6-module-qtquick-window
    qtbase5-dev qtbase5-private-dev qtdeclarative5-dev qml-module-qtquick2 qml-module-qtquick-window2
    qt6-declarative-dev-tools qml6-module-qttest qtdeclarative5-dev-tools qml-module-qttest
    libasound2-dev libsystemd-dev systemd libts-dev libfontconfig-dev
    libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-tidy cppcheck
    bubblewrap python3 python3-pytest strace
    alsa-utils udev libts-bin
    # The interface's font configuration names these fonts; fc-match checks it against the system's.
    fontconfig fonts-dejavu-core
    # Pages written for QtQuick 1: Qt's QML parser (private headers), and what those pages reach
    # that QtQuick 2 keeps in modules and plugins of its own.
    qt6-declarative-private-dev qtdeclarative5-private-dev qtbase5-private-dev
    qml6-module-qtquick-localstorage qml-module-qtquick-localstorage libqt6sql6-sqlite libqt5sql5-sqlite
    qml6-module-qt-labs-folderlistmodel qml-module-qt-labs-folderlistmodel qml-module-qtqml-models2
    libqt6svg6 libqt5svg5
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
