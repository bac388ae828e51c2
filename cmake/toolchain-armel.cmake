# SPDX-License-Identifier: MIT
# ARMv5TE with the soft-float ABI (Debian's armel): the ARM926EJ-S class of SoC, which cannot run
# ARMv7 code. Debian's security archive carries no armel packages, so the native libraries are
# usually newer than any armel build of them and multiarch cannot hold both: the target's
# packages are unpacked into a sysroot instead, named with -DCMAKE_SYSROOT.
set(DORIX_ARM_TRIPLET arm-linux-gnueabi)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-arm.cmake)
