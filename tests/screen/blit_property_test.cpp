#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "screen_model.h"

namespace {

using namespace screen_model;

class BlitPropertyTest : public ::testing::TestWithParam<NamedBlitter> {
 protected:
  void SetUp() override { screen_init(); }
};

int uniform(std::mt19937_64& rng, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(rng);
}

// Random rectangles anywhere on and around the screen, over random screen contents and
// with random spare bits: the frame buffer must end up exactly as the pixel-wise rule
// says, gap bytes included. Each bitmap fills an exactly sized heap block, so a sanitizer
// build catches any read beyond it.
TEST_P(BlitPropertyTest, MatchesThePixelRule) {
  std::mt19937_64 rng(20240601);
  constexpr int kCases = 20000;
  for (int i = 0; i < kCases; ++i) {
    const int width = uniform(rng, 1, 24);
    const int height = uniform(rng, 1, 30);
    const int x = uniform(rng, -30, 660);
    const int y = uniform(rng, -30, 230);
    std::vector<uint8_t> bitmap(static_cast<std::size_t>(stride_of(width) * height));
    for (uint8_t& byte : bitmap) {
      byte = static_cast<uint8_t>(rng());
    }
    fill_frame_randomly(rng);
    const Frame expected = expected_blit(frame_snapshot(), x, y, width, height, bitmap.data());
    ASSERT_EQ(GetParam().blit(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(width),
                              static_cast<int16_t>(height), bitmap.data()),
              0);
    const int difference = first_difference(frame_snapshot(), expected);
    ASSERT_EQ(difference, -1) << "case " << i << ": " << width << "x" << height << " at (" << x << ", " << y
                              << "), first wrong byte at offset " << difference;
  }
}

// A bitmap placed against an inaccessible page, so that reading one byte before or after
// it faults in every build.
class GuardedBitmap {
 public:
  GuardedBitmap() {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* mapping = mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(mapping, MAP_FAILED);
    base_ = static_cast<uint8_t*>(mapping);
    mprotect(base_, page_, PROT_NONE);
    mprotect(base_ + 2 * page_, page_, PROT_NONE);
  }
  ~GuardedBitmap() { munmap(base_, 3 * page_); }
  GuardedBitmap(const GuardedBitmap&) = delete;
  GuardedBitmap& operator=(const GuardedBitmap&) = delete;

  // The bytes copied so that the block ends right before the upper guard page.
  const uint8_t* against_end(const std::vector<uint8_t>& bytes) {
    uint8_t* start = base_ + 2 * page_ - bytes.size();
    std::copy(bytes.begin(), bytes.end(), start);
    return start;
  }
  // The bytes copied so that the block starts right after the lower guard page.
  const uint8_t* against_start(const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), base_ + page_);
    return base_ + page_;
  }

 private:
  std::size_t page_ = 0;
  uint8_t* base_ = nullptr;
};

// A one-row bitmap is its own last row: every bit offset at both screen edges and in
// the open, every width, and no byte outside the row is read.
TEST_P(BlitPropertyTest, ReadsNoByteOutsideTheSourceRow) {
  GuardedBitmap guarded;
  std::mt19937_64 rng(99);
  for (int width = 1; width <= 24; ++width) {
    std::vector<uint8_t> row(static_cast<std::size_t>(stride_of(width)));
    for (uint8_t& byte : row) {
      byte = static_cast<uint8_t>(rng());
    }
    for (const int first_x : {-30, 300, 615}) {
      for (int x = first_x; x < first_x + 30; ++x) {
        for (const uint8_t* bitmap : {guarded.against_end(row), guarded.against_start(row)}) {
          std::memset(frame_buffer, 0, kFrameBufferSize);
          const Frame expected = expected_blit(frame_snapshot(), x, 0, width, 1, row.data());
          GetParam().blit(static_cast<int16_t>(x), 0, static_cast<int16_t>(width), 1, bitmap);
          ASSERT_EQ(first_difference(frame_snapshot(), expected), -1) << width << " pixels at x = " << x;
        }
      }
    }
  }
}

// An empty rectangle has no pixels to draw and no source bytes to read, even where the
// method would otherwise still fetch the first byte of a row.
TEST_P(BlitPropertyTest, EmptyRectangleReadsAndDrawsNothing) {
  GuardedBitmap guarded;
  const uint8_t* no_bytes = guarded.against_end({});
  struct Case {
    int16_t x, width, height;
  };
  const Case cases[] = {{5, 0, 4}, {8, 0, 4}, {5, 4, 0}, {5, -3, 4}, {5, 4, -2}};
  std::mt19937_64 rng(3);
  for (const Case& c : cases) {
    fill_frame_randomly(rng);
    const Frame before = frame_snapshot();
    EXPECT_EQ(GetParam().blit(c.x, 10, c.width, c.height, no_bytes), 0) << c.width << "x" << c.height;
    EXPECT_EQ(first_difference(frame_snapshot(), before), -1) << c.width << "x" << c.height;
  }
}

INSTANTIATE_TEST_SUITE_P(BothBlitters, BlitPropertyTest, ::testing::ValuesIn(kBlitters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
