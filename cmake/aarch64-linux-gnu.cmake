# 64-bit ARM (arm64) with Debian's g++-aarch64-linux-gnu; the tests run under
# qemu-user (qemu-aarch64).
set(PFH_CROSS_TRIPLET aarch64-linux-gnu)
set(PFH_CROSS_PROCESSOR aarch64)
set(PFH_CROSS_EMULATOR qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
