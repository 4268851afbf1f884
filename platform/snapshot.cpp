#include "platform/snapshot.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/frame_buffer.h"

namespace {

constexpr uint8_t kLit = 0xFF;
constexpr uint8_t kDark = 0x00;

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

bool snapshot_write_png(const std::string& path, const uint8_t* frame) {
  std::vector<uint8_t> gray(static_cast<std::size_t>(kSnapshotWidth) * kSnapshotHeight);
  frame_buffer_unpack(frame, kLit, kDark, gray.data());
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kSnapshotWidth;
  image.height = kSnapshotHeight;
  image.format = PNG_FORMAT_GRAY;
  const bool written = png_image_write_to_file(&image, path.c_str(), 0, gray.data(), kSnapshotWidth, nullptr) != 0;
  png_image_free(&image);
  return written;
}

void snapshot_take(const uint8_t* frame) {
  if (snapshot_directory.empty()) return;
  ++snapshot_number;
  char stem[16];
  std::snprintf(stem, sizeof stem, "/%04u", snapshot_number);
  const std::string base = snapshot_directory + stem;
  if (!write_raw(base + ".cga", frame)) report_unwritten(base + ".cga");
  if (!snapshot_write_png(base + ".png", frame)) report_unwritten(base + ".png");
}
