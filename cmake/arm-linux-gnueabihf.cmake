# 32-bit ARM (armhf: ARMv7, hardware floating point) with Debian's
# g++-arm-linux-gnueabihf; the tests run under qemu-user (qemu-arm).
set(PFH_CROSS_TRIPLET arm-linux-gnueabihf)
set(PFH_CROSS_PROCESSOR armv7l)
set(PFH_CROSS_EMULATOR qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
