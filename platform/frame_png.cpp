// The PNGs of a frame, written with libpng (for the picture module,
// platform/picture_module.h).
#include "platform/frame_png.h"

#include <png.h>

#include "platform/frame_buffer.h"
#include "platform/snapshot.h"
#include "platform/terminal/terminal_picture.h"

namespace {

constexpr uint8_t kLit = 0xFF;
constexpr uint8_t kDark = 0x00;

}  // namespace

bool frame_snapshot_png(std::FILE* out, const uint8_t* frame) {
  std::vector<uint8_t> gray(static_cast<std::size_t>(kSnapshotWidth) * kSnapshotHeight);
  frame_buffer_unpack(frame, kLit, kDark, gray.data());
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kSnapshotWidth;
  image.height = kSnapshotHeight;
  image.format = PNG_FORMAT_GRAY;
  const bool written = png_image_write_to_stdio(&image, out, 0, gray.data(), kSnapshotWidth, nullptr) != 0;
  png_image_free(&image);
  return written;
}

// The frame as a two-colour PNG at its own 640 x 200 (one bit a pixel, so a page of
// text compresses to a few kilobytes). False when libpng fails.
bool frame_to_png(const uint8_t* frame, const DisplayPalette& palette, std::vector<uint8_t>* png) {
  static uint8_t indices[kFramePixelWidth * kFramePixelHeight];
  constexpr uint8_t kInkIndex = 1;
  constexpr uint8_t kPaperIndex = 0;
  frame_buffer_unpack(frame, kInkIndex, kPaperIndex, indices);
  const uint8_t colour_map[] = {red(palette.paper), green(palette.paper), blue(palette.paper),
                                red(palette.ink),   green(palette.ink),   blue(palette.ink)};
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kFramePixelWidth;
  image.height = kFramePixelHeight;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 2;
  // Room for the frame stored uncompressed, which no PNG of it exceeds.
  png->resize(2 * kFrameBufferSize);
  png_alloc_size_t size = png->size();
  const bool written =
      png_image_write_to_memory(&image, png->data(), &size, 0, indices, kFramePixelWidth, colour_map) != 0;
  png_image_free(&image);
  png->resize(written ? size : 0);
  return written;
}
