#include "platform/snapshot.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/frame_buffer.h"

namespace {

constexpr int kBytesPerRow = kSnapshotWidth / 8;
constexpr int kOddBankOffset = 8192;
constexpr uint8_t kLit = 0xFF;
constexpr uint8_t kDark = 0x00;

std::string snapshot_directory;
unsigned snapshot_number = 0;

int row_offset(int y) { return (y % 2) * kOddBankOffset + (y / 2) * kBytesPerRow; }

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
  for (int y = 0; y < kSnapshotHeight; ++y) {
    for (int x = 0; x < kSnapshotWidth; ++x) {
      const uint8_t byte = frame[row_offset(y) + x / 8];
      const bool lit = (byte >> (7 - x % 8)) & 1;
      gray[static_cast<std::size_t>(y) * kSnapshotWidth + x] = lit ? kLit : kDark;
    }
  }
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
