/*
 * Splits the program's own path into drive, directory, name and extension, then joins the first
 * two with a file name to find a data file. The split has to fill a PathParts before the join
 * reads it. The join uses only drive and dir, so empty parts give the bare file name, which is
 * resolved against the current directory.
 */
#include "support/data_path.h"

#include <cstring>

PathParts program_path_parts;

namespace {

// Name and extension are kept only as far as their DOS fields hold them; nothing reads
// them back, so cutting them changes nothing that matters.
void copy_cut(char* out, std::size_t out_size, const char* from, std::size_t count) {
  // out_size must be at least 1, since the unsigned subtraction wraps at 0. Twelve characters for
  // name[9] are cut to 8.
  const std::size_t kept = count < out_size - 1 ? count : out_size - 1;
  std::memcpy(out, from, kept);
  out[kept] = '\0';
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

int16_t split_program_path(PathParts* parts, const char* program_path) {
  *parts = PathParts{};
  const char* p = program_path;
  while (*p == ' ') ++p;

  if (is_ascii_letter(p[0]) && p[1] == ':') {
    copy_cut(parts->drive, sizeof parts->drive, p, 2);
    parts->flags |= kPathHasDrive;
    p += 2;
  }

  const char* base = p;
  for (const char* q = p; *q != '\0'; ++q) {
    if (is_separator(*q)) base = q + 1;
  }
  const std::size_t dir_length = static_cast<std::size_t>(base - p);
  if (dir_length >= sizeof parts->dir) {
    // A cut directory would name another place; better no directory than a wrong one.
    *parts = PathParts{};
    return -1;
  }
  if (dir_length > 0) {
    copy_cut(parts->dir, sizeof parts->dir, p, dir_length);
    parts->flags |= kPathHasDirectory;
  }

  // Searching from base keeps a dot in a directory name from starting an extension.
  const char* dot = std::strrchr(base, '.');
  const char* name_end = dot != nullptr ? dot : base + std::strlen(base);
  if (name_end > base) {
    copy_cut(parts->name, sizeof parts->name, base, static_cast<std::size_t>(name_end - base));
    parts->flags |= kPathHasName;
  }
  if (dot != nullptr) {
    copy_cut(parts->ext, sizeof parts->ext, dot, std::strlen(dot));
    parts->flags |= kPathHasExtension;
  }
  if (std::strpbrk(base, "*?") != nullptr) parts->flags |= kPathHasWildcards;
  return 0;
}

int16_t make_data_path(const PathParts* parts, char* out, std::size_t out_size, const char* file_name) {
  const std::size_t drive_length = std::strlen(parts->drive);
  const std::size_t dir_length = std::strlen(parts->dir);
  const std::size_t name_length = std::strlen(file_name);
  // The >= leaves room for the terminator: lengths 2, 5 and 8 need 16 bytes.
  if (drive_length + dir_length + name_length >= out_size) {
    if (out_size > 0) out[0] = '\0';
    return -1;
  }
  std::memcpy(out, parts->drive, drive_length);
  std::memcpy(out + drive_length, parts->dir, dir_length);
  std::memcpy(out + drive_length + dir_length, file_name, name_length + 1);
  return 0;
}
