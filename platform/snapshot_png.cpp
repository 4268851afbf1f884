// The PNG of a snapshot, written with libpng.
#include <png.h>

#include <vector>

#include "platform/snapshot.h"

namespace {

constexpr int kBytesPerRow = kSnapshotWidth / 8;
constexpr int kOddBankOffset = 8192;
constexpr uint8_t kLit = 0xFF;
constexpr uint8_t kDark = 0x00;

int row_offset(int y) { return (y % 2) * kOddBankOffset + (y / 2) * kBytesPerRow; }

}  // namespace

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
