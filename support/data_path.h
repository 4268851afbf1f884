// The program's own drive and directory, from which every data file is read.
#pragma once

#include <climits>
#include <cstdint>
#include <cstddef>

// Names and paths hold this system's longest path and its terminator.
inline constexpr std::size_t kPathBufferSize = PATH_MAX;

struct PathParts {
  char drive[3];
  char dir[kPathBufferSize];
  char name[9];
  char ext[5];
  uint16_t flags;
};

// PathParts.flags: which parts the split found.
inline constexpr uint16_t kPathHasWildcards = 0x01;
inline constexpr uint16_t kPathHasExtension = 0x02;
inline constexpr uint16_t kPathHasName = 0x04;
inline constexpr uint16_t kPathHasDirectory = 0x08;
inline constexpr uint16_t kPathHasDrive = 0x10;

extern PathParts program_path_parts;

// Fills parts from the program's own path, split in the DOS manner: leading blanks
// skipped, an optional drive letter and colon, the directory up to and including the
// last '\\' or '/', the base name (at most 8 characters kept) up to the last dot and
// the extension from that dot (at most 4 characters kept). Returns 0, or -1 (parts all
// empty) when the directory does not fit in dir.
int16_t split_program_path(PathParts* parts, const char* program_path);

// out = drive + dir + file_name. Returns 0, or -1 (out holds "") when the result would
// not fit in out_size bytes.
int16_t make_data_path(const PathParts* parts, char* out, std::size_t out_size, const char* file_name);
