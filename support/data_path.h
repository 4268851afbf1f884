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

extern PathParts program_path_parts;

// Fills parts from the program's own path; returns 0.
int16_t split_program_path(PathParts* parts, const char* program_path);

// out = drive + dir + file_name. Returns 0, or -1 (out holds "") when the result would
// not fit in out_size bytes.
int16_t make_data_path(const PathParts* parts, char* out, std::size_t out_size, const char* file_name);
