// Spooling reads through libarchive, which a module beside the programs holds: libarchive
// and what it brings (libxml2, ICU, the compressors, the shared C++ runtime) are then
// mapped only by a run that spools a compressed document or a pipe.
#pragma once

#include <sys/types.h>

#include <cstddef>

// The compressions known by their magic bytes.
enum class ArchiveFilter { kNone, kGzip, kBzip2, kXz, kZstd };

enum class ArchiveEnd {
  kWhole,    // to the end of the input
  kDamaged,  // libarchive found the data damaged, or could not read it
  kStopped,  // the spool would take no more (it knows why)
};

// The spool's side of a copy.
struct ArchiveStream {
  void* spool;
  // The next input bytes: their count, 0 at the end, -1 with errno set.
  ssize_t (*read)(void* spool, const void** bytes);
  // Takes the next plain bytes; false stops the copy.
  bool (*take)(void* spool, const void* bytes, std::size_t count);
};

struct ArchiveModule {
  // Copies the stream to its end through libarchive's raw format and the filter. A
  // damaged one leaves libarchive's reason in why.
  ArchiveEnd (*copy)(const ArchiveStream* stream, ArchiveFilter filter, char* why, std::size_t why_size);
};

// What the module (kArchiveModuleFile) exports.
inline constexpr const char* kArchiveModuleEntry = "hanread_archive_module";
using ArchiveModuleEntry = const ArchiveModule* (*)();
