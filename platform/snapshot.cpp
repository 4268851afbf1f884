#include "platform/snapshot.h"

#include <cstdio>

#include "platform/frame_buffer.h"

namespace {

std::string snapshot_directory;
unsigned snapshot_number = 0;

bool write_raw(const std::string& path, const uint8_t* frame) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(frame, 1, kFrameBufferSize, out) == static_cast<std::size_t>(kFrameBufferSize);
  return std::fclose(out) == 0 && written;
}

void report_unwritten(const std::string& path) {
  std::fprintf(stderr, "hanread: cannot write snapshot %s\n", path.c_str());
}

}  // namespace

void snapshot_set_directory(const std::string& directory) {
  snapshot_directory = directory;
  snapshot_number = 0;
}

void snapshot_take(const uint8_t* frame) {
  if (snapshot_directory.empty()) return;
  ++snapshot_number;
  char stem[16];
  std::snprintf(stem, sizeof stem, "/%04u", snapshot_number);
  const std::string base = snapshot_directory + stem;
  if (!write_raw(base + ".cga", frame)) report_unwritten(base + ".cga");
#if HANREAD_PNG_SNAPSHOTS
  if (!snapshot_write_png(base + ".png", frame)) report_unwritten(base + ".png");
#endif
}
