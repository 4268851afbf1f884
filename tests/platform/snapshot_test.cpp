/*
 * Checks the two files written for each snapshot, the raw frame bytes and a PNG picture, and what
 * happens when their names are already taken. The tests set a temporary directory, take two
 * snapshots and read the results back, expecting the numbers 0001 and 0002. The picture is decoded
 * with libpng and compared pixel by pixel with the frame it came from.
 */
#include "platform/snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <vector>

#include "platform/frame_buffer.h"
#include "tests/common/cga_pixel.h"
#include "tests/common/program_run.h"

namespace {

using hanread_test::read_file;
using hanread_test::TempDir;

// Reads in two steps: the first call parses the header, which gives the size, and the second
// decodes into a buffer sized from it. Failure in either gives an empty vector; width and height
// stay untouched if the header cannot be read.
std::vector<uint8_t> read_png_gray(const std::string& path, png_uint_32* width, png_uint_32* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // Set before PNG_IMAGE_SIZE, which depends on the format; gray takes one byte per pixel.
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
  // The fixed seed gives the same frame on every run, so a failure can be repeated.
  std::mt19937 random(1995);
  uint8_t frame[kFrameBufferSize];
  for (uint8_t& byte : frame) byte = static_cast<uint8_t>(random());
  snapshot_set_directory(dir.path);
  snapshot_take(frame);
  // Changes one bit between the snapshots, so each numbered file must hold the frame as it was at
  // its own call.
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
  // Flipping the same bit again restores the first frame for the comparison with 0001.
  frame[0] ^= 0x80;
  EXPECT_EQ(read_file(dir.path + "/0001.cga"), std::string(reinterpret_cast<char*>(frame), sizeof frame));
  EXPECT_TRUE(hanread_test::file_exists(dir.path + "/0001.png"));
}

// A snapshot directory that others may write to (as the manual once suggested,
// /tmp/pages): names planted there as links are never written through, and a file
// another user left is not taken over; the run's own earlier snapshots are.
TEST(Snapshot, PlantedLinksAndOtherUsersFilesAreNotWrittenThrough) {
  TempDir dir;
  TempDir elsewhere;
  const std::string victim = elsewhere.path + "/victim";
  hanread_test::write_file(victim, "precious");
  std::filesystem::create_symlink(victim, dir.path + "/0001.cga");
  std::filesystem::create_symlink(victim, dir.path + "/0001.png");
  hanread_test::write_file(dir.path + "/0002.cga", "another user's");
  const bool as_root = geteuid() == 0;
  // Only root can give a file to another owner, so the part about another user's file is checked
  // just in that case.
  if (as_root) {
    ASSERT_EQ(chown((dir.path + "/0002.cga").c_str(), 4321, 4321), 0);
  }
  hanread_test::write_file(dir.path + "/0002.png", "an earlier run's, much longer than nothing");
  uint8_t frame[kFrameBufferSize] = {0x81};

  testing::internal::CaptureStderr();
  snapshot_set_directory(dir.path);
  snapshot_take(frame);
  snapshot_take(frame);
  snapshot_set_directory("");
  const std::string reports = testing::internal::GetCapturedStderr();

  EXPECT_EQ(read_file(victim), "precious");
  EXPECT_THAT(reports, ::testing::HasSubstr("cannot write snapshot " + dir.path + "/0001.cga"));
  EXPECT_THAT(reports, ::testing::HasSubstr("cannot write snapshot " + dir.path + "/0001.png"));
  if (as_root) {
    EXPECT_EQ(read_file(dir.path + "/0002.cga"), "another user's");
    EXPECT_THAT(reports, ::testing::HasSubstr("cannot write snapshot " + dir.path + "/0002.cga"));
  }
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  // 128000 pixels of one byte each: the earlier file was replaced by a complete picture, even
  // though the snapshot before it failed.
  EXPECT_EQ(read_png_gray(dir.path + "/0002.png", &width, &height).size(), 640u * 200u);
}

}  // namespace
