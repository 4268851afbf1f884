#include "platform/snapshot.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/display.h"
#include "platform/frame_buffer.h"

namespace {

constexpr mode_t kSnapshotMode = 0666;  // narrowed by the umask, as for any new file

std::string snapshot_directory;
unsigned snapshot_number = 0;

// A name already there is taken over only when it is a regular file of this user's
// own (an earlier run's): never a link, which another user may have planted in a
// directory they can write to point at a file of ours, nor anything else.
bool is_own_regular_file(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
}

int open_existing_own_file(const std::string& path) {
  struct stat entry;
  if (lstat(path.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)) return -1;
  const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (!is_own_regular_file(fd) || ftruncate(fd, 0) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The snapshot file at path, opened for writing from its start; null when it may not
// be written.
std::FILE* open_snapshot_file(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kSnapshotMode);
  if (fd < 0 && errno == EEXIST) fd = open_existing_own_file(path);
  if (fd < 0) return nullptr;
  std::FILE* out = fdopen(fd, "wb");
  if (out == nullptr) close(fd);
  return out;
}

bool write_bytes(std::FILE* out, const void* bytes, std::size_t size) { return std::fwrite(bytes, 1, size, out) == size; }

void report_unwritten(const std::string& path) {
  std::fprintf(stderr, "hanread: cannot write snapshot %s\n", display_printable_text(path.c_str()).c_str());
}

// Writes one snapshot file through write(out); a failure is reported on stderr.
template <typename Write>
void write_snapshot_file(const std::string& path, Write write) {
  std::FILE* out = open_snapshot_file(path);
  const bool written = out != nullptr && write(out);
  if ((out != nullptr && std::fclose(out) != 0) || !written) report_unwritten(path);
}

// DIR/0001, DIR/0002, ...: the next snapshot's name without its extension.
std::string next_snapshot_base() {
  ++snapshot_number;
  char stem[16];
  std::snprintf(stem, sizeof stem, "/%04u", snapshot_number);
  return snapshot_directory + stem;
}

void append_utf8(uint32_t character, std::string* out) {
  if (character < 0x80) {
    *out += static_cast<char>(character);
  } else if (character < 0x800) {
    *out += static_cast<char>(0xC0 | character >> 6);
    *out += static_cast<char>(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    *out += static_cast<char>(0xE0 | character >> 12);
    *out += static_cast<char>(0x80 | (character >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | character >> 18);
    *out += static_cast<char>(0x80 | (character >> 12 & 0x3F));
    *out += static_cast<char>(0x80 | (character >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (character & 0x3F));
  }
}

}  // namespace

void snapshot_set_directory(const std::string& directory) {
  snapshot_directory = directory;
  snapshot_number = 0;
}

bool snapshot_taking() { return !snapshot_directory.empty(); }

void snapshot_take(const uint8_t* frame) {
  if (snapshot_directory.empty()) return;
  const std::string base = next_snapshot_base();
  write_snapshot_file(base + ".cga", [&](std::FILE* out) { return write_bytes(out, frame, kFrameBufferSize); });
#if HANREAD_PNG_SNAPSHOTS
  write_snapshot_file(base + ".png", [&](std::FILE* out) { return snapshot_write_png(out, frame); });
#endif
}

std::string snapshot_grid_text(const TextGrid& grid) {
  std::string text;
  for (int line = 0; line < grid.line_count; ++line) {
    const TextGridRow& row = grid.lines[line];
    std::string cells;
    for (int i = 0; i < row.count; ++i) {
      const PageTextUnit& unit = row.units[i];
      // A blank, or a code that stands for nothing, leaves its cells empty.
      if (unit.character == 0 || unit.character == ' ') {
        cells.append(unit.cells, ' ');
      } else {
        append_utf8(unit.character, &cells);
      }
    }
    cells.erase(cells.find_last_not_of(' ') + 1);
    text += cells + "\n";
  }
  return text;
}

void snapshot_take_text(const TextGrid& grid) {
  if (snapshot_directory.empty()) return;
  const std::string path = next_snapshot_base() + ".txt";
  const std::string text = snapshot_grid_text(grid);
  write_snapshot_file(path, [&](std::FILE* out) { return write_bytes(out, text.data(), text.size()); });
}
