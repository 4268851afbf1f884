// The PNG of a snapshot, written with libpng.
#include <png.h>

#include <vector>

#include "platform/frame_buffer.h"
#include "platform/snapshot.h"

namespace {

constexpr uint8_t kLit = 0xFF;
constexpr uint8_t kDark = 0x00;

}  // namespace

// Unpacks the frame to one gray byte a pixel, 640 x 200 = 128,000 bytes, with rows kSnapshotWidth
// bytes apart; out stays open, since write_snapshot_file closes it.
bool snapshot_write_png(std::FILE* out, const uint8_t* frame) {
  std::vector<uint8_t> gray(static_cast<std::size_t>(kSnapshotWidth) * kSnapshotHeight);
  frame_buffer_unpack(frame, kLit, kDark, gray.data());
  png_image image{};
  // libpng's simplified writer refuses an image whose version is not set.
  image.version = PNG_IMAGE_VERSION;
  image.width = kSnapshotWidth;
  image.height = kSnapshotHeight;
  image.format = PNG_FORMAT_GRAY;
  const bool written = png_image_write_to_stdio(&image, out, 0, gray.data(), kSnapshotWidth, nullptr) != 0;
  png_image_free(&image);
  return written;
}
