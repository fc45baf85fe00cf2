# platform.cmake: what the build needs of the system, checked when the build
# is configured, so that a missing piece is named there rather than by a
# compiler error.
#
# - Linux. The tools make their output files unnamed first and give them
#   their name only once they are complete: open(O_TMPFILE), a link through
#   /proc/self/fd and renameat2(RENAME_NOREPLACE) (cli/output.cc).
# - glibc, or the plain stdio form. The library's stream readers look into
#   glibc's FILE to take a header from the bytes already buffered
#   (pfh/stream_access.h); with another C library, or with
#   PFH_PLAIN_STDIO=ON, they read through fread alone, with the same results.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  message(FATAL_ERROR "pfhtools needs Linux (this is ${CMAKE_SYSTEM_NAME}): its tools make their "
                      "output files with O_TMPFILE, renameat2 and /proc/self/fd")
endif()

include(CheckCXXSymbolExists)
set(CMAKE_REQUIRED_DEFINITIONS -D_GNU_SOURCE)
check_cxx_symbol_exists(O_TMPFILE fcntl.h PFH_HAVE_O_TMPFILE)
check_cxx_symbol_exists(renameat2 stdio.h PFH_HAVE_RENAMEAT2)
if(NOT PFH_HAVE_O_TMPFILE OR NOT PFH_HAVE_RENAMEAT2)
  message(FATAL_ERROR "pfhtools needs a C library that offers O_TMPFILE (fcntl.h) and renameat2 "
                      "(stdio.h), as glibc 2.28 and later do")
endif()

check_cxx_symbol_exists(__GLIBC__ cstdio PFH_HAVE_GLIBC)
unset(CMAKE_REQUIRED_DEFINITIONS)
if(PFH_PLAIN_STDIO)
  message(STATUS "Stream readers: plain stdio (PFH_PLAIN_STDIO=ON)")
elseif(PFH_HAVE_GLIBC)
  message(STATUS "Stream readers: glibc's stream buffer")
else()
  message(STATUS "Stream readers: plain stdio (the C library is not glibc)")
endif()
