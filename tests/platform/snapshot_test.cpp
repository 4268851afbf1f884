#include "platform/snapshot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <random>
#include <vector>

#include "platform/frame_buffer.h"
#include "tests/common/cga_pixel.h"
#include "tests/common/program_run.h"

namespace {

using hanread_test::read_file;
using hanread_test::TempDir;

std::vector<uint8_t> read_png_gray(const std::string& path, png_uint_32* width, png_uint_32* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  *width = image.width;
  *height = image.height;
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  return pixels;
}

// Random frames, so that both banks, every bit position and the row order are checked.
TEST(Snapshot, WritesTheRawFrameAndItsPicture) {
  TempDir dir;
  std::mt19937 random(1995);
  uint8_t frame[kFrameBufferSize];
  for (uint8_t& byte : frame) byte = static_cast<uint8_t>(random());
  snapshot_set_directory(dir.path);
  snapshot_take(frame);
  frame[0] ^= 0x80;
  snapshot_take(frame);
  snapshot_set_directory("");

  EXPECT_EQ(read_file(dir.path + "/0002.cga"), std::string(reinterpret_cast<char*>(frame), sizeof frame));
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  const std::vector<uint8_t> pixels = read_png_gray(dir.path + "/0002.png", &width, &height);
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 200u);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(pixels[static_cast<std::size_t>(y) * 640 + x], hanread_test::cga_pixel_lit(frame, x, y) ? 255 : 0) << x << "," << y;
    }
  }
  frame[0] ^= 0x80;
  EXPECT_EQ(read_file(dir.path + "/0001.cga"), std::string(reinterpret_cast<char*>(frame), sizeof frame));
  EXPECT_TRUE(hanread_test::file_exists(dir.path + "/0001.png"));
}

}  // namespace
