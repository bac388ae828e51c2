# 32-bit ARM (armhf) against Debian's multiarch packages installed beside the native ones
# (`dpkg --add-architecture armhf`): the target's libraries and CMake packages live under
# /usr/lib/arm-linux-gnueabihf, Qt's host tools (moc and friends) come from the native
# qt6-base-dev-tools. scripts/cross-build-armhf.sh installs all of it and uses this file.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# Multiarch keeps both architectures in one root: the library architecture above is what keeps
# the native x86_64 packages out of every search, so no sysroot is set.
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

# Debian ships no cross pkg-config wrapper for armhf: point pkg-config at the target's .pc files
# only, so that libsystemd and alsa resolve to the ARM libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Cross-built programs run on the build machine through the emulator (tests, try_run).
find_program(DORIX_QEMU_ARM NAMES qemu-arm-static qemu-arm)
if(DORIX_QEMU_ARM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${DORIX_QEMU_ARM})
endif()
