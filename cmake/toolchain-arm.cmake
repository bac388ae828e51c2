# SPDX-License-Identifier: MIT
# 32-bit ARM Linux with Debian's packages, shared by the ARM device classes; a class's file sets
# DORIX_ARM_TRIPLET (and may leave CMAKE_SYSROOT to the command line) and includes this one.
# scripts/cross-build.sh installs what is needed and uses these files.
#
# Without a sysroot the target's libraries are multiarch packages installed beside the native
# ones (`dpkg --add-architecture`), under /usr/lib/<triplet>; with CMAKE_SYSROOT they are Debian
# packages unpacked into that directory. Either way Qt's host tools (moc and friends) come from
# the native qt6-base-dev-tools.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE ${DORIX_ARM_TRIPLET})

set(CMAKE_C_COMPILER ${DORIX_ARM_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${DORIX_ARM_TRIPLET}-g++)

# The library architecture keeps the native x86_64 packages out of every search, with or without
# a sysroot.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# Qt 6 cross builds take the target's Qt from the search path and the build tools from the host
# installation; Debian's host packages keep their CMake files under the host's multiarch dir.
execute_process(COMMAND dpkg-architecture -qDEB_BUILD_MULTIARCH
                OUTPUT_VARIABLE _dorix_build_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
if(NOT _dorix_build_multiarch)
    set(_dorix_build_multiarch x86_64-linux-gnu)
endif()
set(QT_HOST_PATH /usr CACHE PATH "Qt installation that runs on the build machine")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${_dorix_build_multiarch}/cmake
    CACHE PATH "CMake packages of the host Qt")
set(Qt6HostInfo_DIR /usr/lib/${_dorix_build_multiarch}/cmake/Qt6HostInfo
    CACHE PATH "Host Qt's layout description")

# Debian ships no cross pkg-config wrapper for every ARM architecture: point pkg-config at the
# target's .pc files only, so that libsystemd, alsa and tslib resolve to the ARM libraries.
set(ENV{PKG_CONFIG_LIBDIR}
    ${CMAKE_SYSROOT}/usr/lib/${DORIX_ARM_TRIPLET}/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${CMAKE_SYSROOT}")

# Cross-built programs run on the build machine through the emulator (tests, try_run); with a
# sysroot the emulator takes the target's loader and libraries from there.
find_program(DORIX_QEMU_ARM NAMES qemu-arm-static qemu-arm)
if(DORIX_QEMU_ARM)
    if(CMAKE_SYSROOT)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${DORIX_QEMU_ARM} -L ${CMAKE_SYSROOT})
    else()
        set(CMAKE_CROSSCOMPILING_EMULATOR ${DORIX_QEMU_ARM})
    endif()
endif()
