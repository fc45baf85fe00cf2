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

# - 64-bit file offsets and times on every host. A 32-bit glibc host has a
#   32-bit off_t and time_t unless asked otherwise: stat, lseek and pread
#   would fail with EOVERFLOW on a file over 2 GiB, and a time after
#   2038-01-19 could not be read. _FILE_OFFSET_BITS=64 gives 64-bit offsets
#   (every C library the tools build with); _TIME_BITS=64 gives glibc 2.34
#   and later a 64-bit time_t and needs the former. Both change nothing on a
#   64-bit host, and neither changes libpfh's interface, which holds no
#   off_t or time_t. The sizes are checked here and again as the library is
#   compiled (pfh/finish.cc).
set(PFH_LARGE_FILE_DEFINITIONS _FILE_OFFSET_BITS=64 _TIME_BITS=64)
add_compile_definitions(${PFH_LARGE_FILE_DEFINITIONS})
include(CheckTypeSize)
list(TRANSFORM PFH_LARGE_FILE_DEFINITIONS PREPEND -D OUTPUT_VARIABLE CMAKE_REQUIRED_DEFINITIONS)
set(CMAKE_EXTRA_INCLUDE_FILES sys/types.h time.h)
check_type_size(off_t PFH_SIZEOF_OFF_T LANGUAGE CXX)
check_type_size(time_t PFH_SIZEOF_TIME_T LANGUAGE CXX)
unset(CMAKE_EXTRA_INCLUDE_FILES)
unset(CMAKE_REQUIRED_DEFINITIONS)
if(NOT PFH_SIZEOF_OFF_T EQUAL 8)
  message(FATAL_ERROR "off_t is ${PFH_SIZEOF_OFF_T} bytes even with _FILE_OFFSET_BITS=64: the tools need 64-bit "
                      "file offsets to read files over 2 GiB")
endif()
if(NOT PFH_SIZEOF_TIME_T EQUAL 8)
  message(WARNING "time_t is ${PFH_SIZEOF_TIME_T} bytes even with _TIME_BITS=64 (a C library older than glibc "
                  "2.34): a modification time or clock after 2038-01-19 03:14:07 UTC cannot be read")
endif()
