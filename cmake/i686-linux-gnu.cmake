# 32-bit x86 with Debian's g++-i686-linux-gnu. An x86-64 host runs the
# programs itself once the i386 C and C++ libraries are installed
# (libc6:i386, libstdc++6:i386): no emulator.
set(PFH_CROSS_TRIPLET i686-linux-gnu)
set(PFH_CROSS_PROCESSOR i686)
set(PFH_CROSS_MULTIARCH i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
