// The back-end under SDL's dummy driver: what the window shows and which events
// become keys.
#include "platform/sdl/sdl_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "platform/bios.h"
#include "platform/display.h"
#include "platform/frame_buffer.h"
#include "platform/settings.h"
#include "platform/sdl/sdl_view.h"
#include "screen/screen.h"

namespace {

// Both colours are 0xRRGGBB with the top byte zero, the form read_window() masks its pixels to, so
// the two compare directly.
constexpr uint32_t kInk = 0x1F2A1C;
constexpr uint32_t kPaper = 0xB8C4A0;

// The back-end starts once for the suite, while each test opens and closes its own window. Input
// goes in through SDL's own event queue and is taken out as key words with wait_key() or
// poll_key(). Output is read back from the window's renderer.
class SdlBackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Both variables must be set before start(), because SDL reads them when it picks its video
    // driver and creates a renderer.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    ASSERT_EQ(backend()->start(), 0);
  }

  void SetUp() override {
    display_palette = {kInk, kPaper};
    screen_init();
    ASSERT_EQ(backend()->enter_graphics(), 0);
    // Opening the window can queue events of its own, and a key left over from an earlier test
    // would be returned by this test's first wait_key().
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  void TearDown() override { backend()->leave_graphics(); }

  static const DisplayBackend* backend() { return sdl_window_backend(); }

  // The keysym's sym stays 0, so the expected words must come from the scancode and the modifiers.
  // A nonzero repeat marks the event as auto-repeat.
  static void push_key(SDL_Scancode scancode, uint16_t mod, uint8_t repeat = 0) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(sdl_backend_window());
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }

  // The event's data fields stay zero, so a size change pushed this way carries no size; that has
  // to come from the window itself.
  static void push_window_event(uint8_t what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(sdl_backend_window());
    event.window.event = what;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }

  // The drawable as 0xRRGGBB values, row by row.
  static std::vector<uint32_t> read_window(int* width, int* height) {
    SDL_Renderer* renderer = SDL_GetRenderer(sdl_backend_window());
    SDL_GetRendererOutputSize(renderer, width, height);
    std::vector<uint32_t> pixels(static_cast<std::size_t>(*width) * *height);
    SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), *width * 4);
    // RGB888 leaves the top byte of each 32-bit pixel unused, so it is cleared before comparison.
    for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
    return pixels;
  }

  // Each frame pixel is a scale x 2*scale block at the view's place; paper elsewhere.
  // Window rows from top to bottom (exclusive) alone, when given.
  static void expect_window_shows(const uint8_t* frame, int width, int height, const std::vector<uint32_t>& shown,
                                  int top = 0, int bottom = -1) {
    const ViewRect view = view_rect_in(width, height);
    const int scale = view.width / kFrameWidth;
    int wrong = 0;
    // A negative bottom means down to the window's last row. Checking stops after five wrong
    // pixels to keep a failure report short.
    for (int y = top; y < (bottom < 0 ? height : bottom) && wrong < 5; ++y) {
      for (int x = 0; x < width && wrong < 5; ++x) {
        const int fx = (x - view.x) / scale;
        const int fy = (y - view.y) / (2 * scale);
        // Division truncates toward zero, so the comparisons with view.x and view.y are needed:
        // with view.x 5 and scale 2, x = 4 gives fx = (4 - 5) / 2 = 0, which looks like column 0
        // but lies in the margin.
        const bool inside = x >= view.x && y >= view.y && fx < kFrameWidth && fy < kFrameHeight;
        bool lit = false;
        if (inside) {
          // The high bit of a byte is its leftmost pixel, and the shift binds tighter than the
          // mask: fx = 10 shifts by 2, so 0x80 then tests bit 5.
          lit = (frame[pixel_address(static_cast<int16_t>(fx), static_cast<int16_t>(fy))] << (fx % 8) & 0x80) != 0;
        }
        const uint32_t expected = lit ? kInk : kPaper;
        if (shown[static_cast<std::size_t>(y) * width + x] != expected) {
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << shown[y * width + x];
          ++wrong;
        }
      }
    }
  }

  // The standard fixes mt19937's sequence for a seed, so a failing frame comes back identical on
  // the next run.
  static std::vector<uint8_t> random_frame(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> frame(kFrameBufferSize);
    for (uint8_t& byte : frame) byte = static_cast<uint8_t>(random());
    return frame;
  }
};

TEST_F(SdlBackendTest, ShowsTheFrameWithTallPixels) {
  const std::vector<uint8_t> frame = random_frame(1);
  backend()->present(frame.data());
  int width = 0;
  int height = 0;
  const std::vector<uint32_t> shown = read_window(&width, &height);
  EXPECT_EQ(width % kViewWidth, 0);
  // Cross-multiplying compares the proportions without rounding; with the check above, the window
  // is the same whole multiple of the view in both directions.
  EXPECT_EQ(height * kViewWidth, width * kViewHeight);
  expect_window_shows(frame.data(), width, height, shown);
}

// A resize repaints the frame at the new size, centred on paper, before the next key.
TEST_F(SdlBackendTest, RepaintsCentredAfterAResize) {
  const std::vector<uint8_t> frame = random_frame(2);
  backend()->present(frame.data());
  SDL_SetWindowSize(sdl_backend_window(), 1500, 900);
  // The key is queued behind the resize, so by the time wait_key() returns it, the resize has been
  // handled.
  push_key(SDL_SCANCODE_DOWN, KMOD_NONE);
  EXPECT_EQ(backend()->wait_key(), 0x5000);
  int width = 0;
  int height = 0;
  const std::vector<uint32_t> shown = read_window(&width, &height);
  ASSERT_EQ(width, 1500);
  ASSERT_EQ(height, 900);
  expect_window_shows(frame.data(), width, height, shown);
}

// A frame presented again unchanged is not drawn again: paint over the window and the
// paint stays. A changed frame is drawn in the rows that changed: there it shows, and
// the paint stays around them.
TEST_F(SdlBackendTest, DrawsAnUnchangedFrameOnlyOnceAndAChangedOneInItsChangedRows) {
  const std::vector<uint8_t> frame = random_frame(3);
  backend()->present(frame.data());
  SDL_Renderer* renderer = SDL_GetRenderer(sdl_backend_window());
  // This paints through the back-end's own renderer without its knowledge. The colour is neither
  // ink nor paper, so any pixel drawn afterwards shows.
  SDL_SetRenderDrawColor(renderer, 0x12, 0x34, 0x56, 0xFF);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  backend()->present(frame.data());
  int width = 0;
  int height = 0;
  EXPECT_EQ(read_window(&width, &height)[0], 0x123456u);
  std::vector<uint8_t> changed = frame;
  constexpr int kChangedRow = 101;
  // Flips just the leftmost pixel of the row, the smallest change a frame can have.
  changed[frame_buffer_row_offset(kChangedRow)] ^= 0x80;
  backend()->present(changed.data());
  const std::vector<uint32_t> shown = read_window(&width, &height);
  const ViewRect view = view_rect_in(width, height);
  // Window rows per frame row, which is twice the horizontal scale.
  const int unit = view.height / kFrameHeight;
  const int top = view.y + kChangedRow * unit;
  expect_window_shows(changed.data(), width, height, shown, top, top + unit);
  EXPECT_EQ(shown[static_cast<std::size_t>(top - 1) * width], 0x123456u);
  EXPECT_EQ(shown[static_cast<std::size_t>(top + unit) * width], 0x123456u);
}

// Frames that differ from the one before in a band of rows (a prompt line, a page)
// are drawn band by band; after each, the window shows the whole frame as a whole draw
// would, at every whole scale.
TEST_F(SdlBackendTest, ABandOfChangedRowsDrawnAloneLeavesTheWholeFrameShown) {
  std::mt19937 random(20261226);
  std::vector<uint8_t> frame = random_frame(4);
  for (const int scale : {1, 2, 3}) {
    // The extra 10 and 6 pixels leave margins around the view, so its origin is not the window's
    // corner.
    SDL_SetWindowSize(sdl_backend_window(), kViewWidth * scale + 10, kViewHeight * scale + 6);
    push_window_event(SDL_WINDOWEVENT_SIZE_CHANGED);
    // Polling handles the size change before the next present(), and a resize alone must give no
    // key.
    EXPECT_EQ(backend()->poll_key(), kNoBiosKey);
    for (int step = 0; step < 12; ++step) {
      const int first = static_cast<int>(random() % kFrameHeight);
      // The band stays inside the frame: first = kFrameHeight - 1 leaves a remainder of 0, so
      // count is 1.
      const int count = 1 + static_cast<int>(random() % (kFrameHeight - first));
      for (int y = first; y < first + count; ++y) {
        for (int column = 0; column < kFrameBytesPerRow; ++column) {
          frame[frame_buffer_row_offset(y) + column] = static_cast<uint8_t>(random());
        }
      }
      backend()->present(frame.data());
      int width = 0;
      int height = 0;
      const std::vector<uint32_t> shown = read_window(&width, &height);
      ASSERT_EQ(width, kViewWidth * scale + 10);
      expect_window_shows(frame.data(), width, height, shown);
      // expect_window_shows() records failures without ending the test, and later steps build on
      // this frame.
      if (HasFailure()) return;
    }
  }
}

TEST_F(SdlBackendTest, DeliversKeysAndRepeatsButNotModifiersAlone) {
  push_key(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
  push_key(SDL_SCANCODE_A, KMOD_LSHIFT);
  push_key(SDL_SCANCODE_DOWN, KMOD_NONE, 1);
  push_key(SDL_SCANCODE_DOWN, KMOD_NONE, 1);
  // The high byte is the BIOS scan code and the low byte the character: 0x1E for the A key, 0x41
  // for a capital A. The lone Shift before it gave no word.
  EXPECT_EQ(backend()->wait_key(), 0x1E41);
  EXPECT_EQ(backend()->wait_key(), 0x5000);
  EXPECT_EQ(backend()->wait_key(), 0x5000);
}

TEST_F(SdlBackendTest, AltEnterTogglesFullScreenAndIsNoKey) {
  push_key(SDL_SCANCODE_RETURN, KMOD_LALT);
  // Alt+Enter gives no word, so the space gives wait_key() something to return once the toggle has
  // been handled.
  push_key(SDL_SCANCODE_SPACE, KMOD_NONE);
  EXPECT_EQ(backend()->wait_key(), 0x3920);
  EXPECT_NE(SDL_GetWindowFlags(sdl_backend_window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  push_key(SDL_SCANCODE_KP_ENTER, KMOD_RALT);
  push_key(SDL_SCANCODE_RETURN, KMOD_NONE);
  EXPECT_EQ(backend()->wait_key(), 0x1C0D);
  EXPECT_EQ(SDL_GetWindowFlags(sdl_backend_window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
}

TEST_F(SdlBackendTest, ClosingTheWindowOrQuittingIsEsc) {
  push_window_event(SDL_WINDOWEVENT_CLOSE);
  EXPECT_EQ(backend()->wait_key(), kBiosKeyEsc);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_EQ(backend()->wait_key(), kBiosKeyEsc);
}

// In SDL a positive y is a turn away from the user; SDL_MOUSEWHEEL_FLIPPED means the sign is
// reversed.
void push_wheel(int y, uint32_t direction) {
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.y = y;
  event.wheel.direction = direction;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void push_click(uint8_t button, int x) {
  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.button = button;
  event.button.x = x;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// Each mouse event and the word it gives with the extended keymap; a space after each
// shows whether it gave one.
TEST_F(SdlBackendTest, TheMousePagesWithTheExtendedKeymapOnly) {
  int width = 0;
  // Mouse events use window coordinates, so the halves are measured with the window size, not the
  // renderer's output size. At a width of 640, x = 320 is right and 319 is left.
  SDL_GetWindowSize(sdl_backend_window(), &width, nullptr);
  const struct {
    const char* what;
    std::function<void()> push;
    uint16_t extended;
  } cases[] = {
      {"wheel towards the reader", [] { push_wheel(-1, SDL_MOUSEWHEEL_NORMAL); }, kBiosKeyDown},
      {"wheel away", [] { push_wheel(2, SDL_MOUSEWHEEL_NORMAL); }, kBiosKeyUp},
      {"wheel away, flipped", [] { push_wheel(-1, SDL_MOUSEWHEEL_FLIPPED); }, kBiosKeyUp},
      {"left click in the right half", [width] { push_click(SDL_BUTTON_LEFT, width / 2); }, kBiosKeyDown},
      {"left click in the left half", [width] { push_click(SDL_BUTTON_LEFT, width / 2 - 1); }, kBiosKeyUp},
      {"right click", [width] { push_click(SDL_BUTTON_RIGHT, width - 1); }, kNoBiosKey},
  };
  for (const Keymap keymap : {Keymap::kExtended, Keymap::kClassic}) {
    settings.keymap = keymap;
    for (const auto& mouse : cases) {
      SCOPED_TRACE(mouse.what);
      mouse.push();
      push_key(SDL_SCANCODE_SPACE, KMOD_NONE);
      const uint16_t expected = keymap == Keymap::kExtended ? mouse.extended : kNoBiosKey;
      // When no word is expected, the space must come first; a stray word from the mouse would
      // fail the check below.
      if (expected != kNoBiosKey) {
        EXPECT_EQ(backend()->wait_key(), expected);
      }
      EXPECT_EQ(backend()->wait_key(), kBiosKeySpace);
    }
  }
  // The settings are global and outlive this test.
  settings.keymap = Keymap::kClassic;
}

TEST_F(SdlBackendTest, TextModeClosesTheWindowAndGraphicsOpensItAgain) {
  backend()->leave_graphics();
  EXPECT_EQ(sdl_backend_window(), nullptr);
  // Opening the window again also leaves TearDown() one to close.
  ASSERT_EQ(backend()->enter_graphics(), 0);
  EXPECT_NE(sdl_backend_window(), nullptr);
}

TEST_F(SdlBackendTest, TheStatusIsTheWindowTitle) {
  // The fixture calls the back-end directly, but the status goes through the display layer, which
  // must first be told which back-end to use.
  display_use_backend(backend());
  display_show_page_status("STORY.TXT", nullptr, 42);
  EXPECT_STREQ(SDL_GetWindowTitle(sdl_backend_window()), "Hanread \u2014 STORY.TXT \u2014 42%");
}

}  // namespace
