// The page loop driven in-process over random documents with random keys: paging back
// and forward again returns to the page the user left, and the list's slot 0 always
// holds the page on screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "app/hanread.h"
#include "bookmark/bookmark.h"
#include "platform/display.h"
#include "tests/text/page_loop_support.h"
#include "text/render.h"
#include "text_test_support.h"

namespace {

constexpr int32_t kWindowSize = 2000;
constexpr uint16_t kBiosDown = 0x5000;
constexpr uint16_t kBiosUp = 0x4800;
constexpr uint16_t kBiosHome = 0x4700;
constexpr uint16_t kBiosSpace = 0x3920;
constexpr uint16_t kBiosEnter = 0x1C0D;
constexpr uint16_t kBiosEsc = 0x011B;
constexpr uint16_t kBiosIgnored[] = {0x1E61 /* a */, 0x0F09 /* tab */, 0x4900 /* PgUp */, 0x4F00 /* End */};

enum class Command { kForward, kBack, kHome, kNone };

// What the test knows of the loop between two key reads.
struct LoopRun {
  std::string document;
  std::mt19937 rng;
  int keys_left = 0;
  Command last = Command::kNone;
  int32_t position_before = 0;  // the page on screen when the last key was given
  int16_t used_before = 0;
  int32_t left_by_up = -1;      // the position Up left, while the page it found is shown
  int32_t returned_to = -1;     // where Up then forward must land, or -1
  int pages_checked = 0;
  int returns_checked = 0;
};

LoopRun* run = nullptr;

// The page that should be on screen must be the loop's frame. Returns the bytes that
// page uses.
int16_t check_screen_shows(int32_t position, int32_t window_end) {
  const HeapText window =
      heap_text(std::string_view(run->document).substr(static_cast<std::size_t>(position),
                                                        static_cast<std::size_t>(window_end - position)));
  int16_t used = 0;
  EXPECT_TRUE(loop_frame_shows_page(window, &used)) << "page at " << position;
  return used;
}

void check_page() {
  const int32_t position = viewer.position;
  const int32_t size = static_cast<int32_t>(run->document.size());
  EXPECT_EQ(recent_list->slots[0].position, position);
  switch (run->last) {
    case Command::kForward:
      if (run->position_before + run->used_before < size) {
        EXPECT_EQ(position, run->position_before + run->used_before);
      }
      break;
    case Command::kHome:
      EXPECT_EQ(position, 0);
      break;
    case Command::kBack:
      if (run->position_before > 0) {
        EXPECT_LT(position, run->position_before);
        EXPECT_GE(position, std::max(0, run->position_before - kWindowSize));
        run->left_by_up = run->position_before;
      }
      break;
    case Command::kNone:
      break;
  }
  if (run->returned_to >= 0) {
    EXPECT_EQ(position, run->returned_to) << "Up then forward";
    ++run->returns_checked;
    run->returned_to = -1;
  }
  // After Up the page is drawn from a window that ends where the user was.
  const int32_t window_end = run->left_by_up >= 0 ? run->left_by_up : std::min(size, position + kWindowSize);
  run->used_before = check_screen_shows(position, window_end);
  run->position_before = position;
  ++run->pages_checked;
}

uint16_t next_key() {
  if (run->keys_left-- <= 0) {
    return kBiosEsc;
  }
  // Forward keys most of all, so that the loop gets through the document, and right
  // after Up more often than not.
  const unsigned roll = run->rng() % 100;
  const bool after_up = run->left_by_up >= 0;
  if (roll < (after_up ? 70u : 50u)) {
    const uint16_t forward[] = {kBiosDown, kBiosSpace, kBiosEnter};
    run->last = Command::kForward;
    if (after_up && run->position_before + run->used_before < static_cast<int32_t>(run->document.size())) {
      run->returned_to = run->left_by_up;
      run->left_by_up = -1;
    }
    return forward[run->rng() % 3];
  }
  if (roll < 85) {
    run->last = Command::kBack;
    if (run->position_before > 0) {
      run->left_by_up = -1;
    }
    return kBiosUp;
  }
  if (roll < 90) {
    run->last = Command::kHome;
    run->left_by_up = -1;
    return kBiosHome;
  }
  run->last = Command::kNone;
  return kBiosIgnored[run->rng() % std::size(kBiosIgnored)];
}

uint16_t test_wait_key() {
  // Keys that change nothing leave the same page on screen; check it again anyway.
  check_page();
  return next_key();
}

const DisplayBackend kTestBackend = hanread_test::keys_only_backend(test_wait_key);

class PageLoop : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    use_recognisable_fonts();
    display_use_backend(&kTestBackend);
    recent_list = static_cast<RecentList*>(std::calloc(1, sizeof(RecentList)));
    std::snprintf(path_, sizeof path_, "/tmp/hanread-text-loop-%d-XXXXXX", static_cast<int>(getpid()));
    const int fd = mkstemp(path_);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  void TearDown() override {
    std::free(recent_list);
    recent_list = nullptr;
    std::remove(path_);
  }

  char path_[64];
};

TEST_P(PageLoop, UpThenForwardReturnsAndSlotZeroFollowsThePage) {
  const int seed = GetParam();
  const std::size_t sizes[] = {0, 90, 1500, 2000, 6000, 30000};
  LoopRun state{random_document(static_cast<uint32_t>(seed), sizes[seed % std::size(sizes)], seed % 3 == 0 ? 0 : 300),
            std::mt19937(static_cast<uint32_t>(seed))};
  state.keys_left = 300;
  run = &state;
  hanread_test::run_page_loop(path_, state.document, 0, DocumentEncoding::kEucKr);
  run = nullptr;

  EXPECT_GT(state.pages_checked, 0);
  if (state.document.size() > static_cast<std::size_t>(kWindowSize)) {
    EXPECT_GT(state.returns_checked, 0) << "the keys never went back and forth";
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, PageLoop, testing::Range(1, 25));

}  // namespace
