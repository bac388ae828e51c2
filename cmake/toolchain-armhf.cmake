# SPDX-License-Identifier: MIT
# ARMv7 with the hardware floating-point ABI (Debian's armhf), against multiarch packages
# installed beside the native ones.
set(DORIX_ARM_TRIPLET arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-arm.cmake)
