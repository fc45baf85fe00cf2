# Cross-building with one of Debian's cross compilers (g++-TRIPLET) for
# another architecture of the same release; included by the toolchain files
# TRIPLET.cmake after they set PFH_CROSS_TRIPLET and PFH_CROSS_PROCESSOR,
# PFH_CROSS_MULTIARCH where the multiarch folder's name is not the triplet
# (i386-linux-gnu for i686-linux-gnu), and PFH_CROSS_EMULATOR where the host
# cannot run the target's programs.
#
# The target's own libraries come from the system's multiarch packages
# (`dpkg --add-architecture ARCH`, then `apt-get install libfoo-dev:ARCH`),
# which put them in /usr/lib/MULTIARCH and their headers in /usr/include, the
# last folders the cross compiler searches: find_library and pkg-config are
# pointed there and at the compiler's own folder /usr/TRIPLET, never at the
# host's libraries. (GNUInstallDirs does not take the multiarch folder for
# lib in a cross build: packaging/deb.sh names it.)
#
# The programs run on the target's C and C++ libraries of the same multiarch
# packages (libc6:ARCH, libstdc++6:ARCH, which libfoo-dev:ARCH brings), under
# qemu-user without -L: the loader and the C library then come from one
# package. The cross compiler's own copies in /usr/TRIPLET/lib, which -L
# would give the loader, are of another build of the C library than the
# multiarch one the loader finds beside them, and the two mixed hang or
# crash the first thread a program starts.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${PFH_CROSS_PROCESSOR})
if(NOT PFH_CROSS_MULTIARCH)
  set(PFH_CROSS_MULTIARCH ${PFH_CROSS_TRIPLET})
endif()
set(CMAKE_LIBRARY_ARCHITECTURE ${PFH_CROSS_MULTIARCH})
set(CMAKE_C_COMPILER ${PFH_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${PFH_CROSS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${PFH_CROSS_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${PFH_CROSS_MULTIARCH}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
if(PFH_CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PFH_CROSS_EMULATOR})
endif()
