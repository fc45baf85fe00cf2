// archive_reader.h: the library that reads archive bodies, behind
// check_archive() (archive.h): archive_libarchive.cc with libarchive, or
// archive_none.cc in a build without it.
#ifndef READING_ARCHIVE_READER_H_
#define READING_ARCHIVE_READER_H_

#include "reading/archive.h"

namespace reading {

// Reads the PKZIP or LHA body (`type`) into `result` (verdict, reason and
// members), as check_archive() describes.
void read_archive(unsigned type, const std::uint8_t* body, std::size_t length, const ArchiveLimits& limits,
                  MemberSink* sink, ArchiveCheck& result);

}  // namespace reading

#endif  // READING_ARCHIVE_READER_H_
