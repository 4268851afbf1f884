#include "platform/snapshot.h"

#include <cstdio>

#include "platform/frame_buffer.h"

namespace {

std::string snapshot_directory;
unsigned snapshot_number = 0;

bool write_file(const std::string& path, const void* bytes, std::size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(bytes, 1, size, out) == size;
  return std::fclose(out) == 0 && written;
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

void report_unwritten(const std::string& path) {
  std::fprintf(stderr, "hanread: cannot write snapshot %s\n", path.c_str());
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
  if (!write_file(base + ".cga", frame, kFrameBufferSize)) report_unwritten(base + ".cga");
#if HANREAD_PNG_SNAPSHOTS
  if (!snapshot_write_png(base + ".png", frame)) report_unwritten(base + ".png");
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
  if (!write_file(path, text.data(), text.size())) report_unwritten(path);
}
