// The web back-end: the page of the browser edition. The program runs in a worker of
// the page (platform/web/site/hanread-worker.js); frames go to the page's canvas with
// the page's text for its selectable layer (in the text view, the grid's rows and the
// status line, which the page draws itself), keys come from the page as key-script
// tokens, and the wait for one yields to the browser through Asyncify, so the page loop
// stays a loop that blocks in read_key. Every page shown is saved at once, or as soon
// as the store has written the one before: a tab can be closed, or the browser killed,
// at any moment.
#include <emscripten.h>

#include <cstring>

#include "platform/bios.h"
#include "platform/display.h"
#include "platform/frame_buffer.h"
#include "platform/key_script.h"

namespace {

// Longer than any key-script token.
constexpr int kTokenBufferSize = 32;
// The page's text as the page reads it: the line count, then each line's unit count
// and its units, each the character with its cells above it and the top bit set for
// a unit shown inverted. Room for the text view's largest grid, which holds more than
// the page view's page.
constexpr int kCellsShift = 24;
constexpr uint32_t kInvertedBit = 0x80000000U;
constexpr int kPackedTextWords = 1 + (kLargestTextGrid.rows - 1) * (1 + kLargestTextGrid.columns);
static_assert(kPackedTextWords >= 1 + kPageTextLines * (1 + kPageTextUnits), "the page view's page fits too");
uint32_t packed_text[kPackedTextWords];
// The grid size the page reports: columns in the high half, rows in the low one.
constexpr int kGridColumnsShift = 16;
constexpr int kGridRowsMask = 0xFFFF;

// The frame the page shows: an unchanged frame (a key that was ignored) is not sent again.
uint8_t shown_frame[kFrameBufferSize];
bool frame_shown = false;

EM_JS(void, page_show_frame, (const uint8_t* frame, int size, const uint32_t* text, int words), {
  Module.hanreadPage.showFrame(HEAPU8.slice(frame, frame + size), HEAPU32.slice(text >> 2, (text >> 2) + words));
});

// The page fits the status line to the grid's last row itself, from its parts: the
// prompt line, when there is one, takes its place.
EM_JS(void, page_show_grid, (const uint32_t* text, int words, const char* name, const char* share, const char* prompt), {
  Module.hanreadPage.showGrid(HEAPU32.slice(text >> 2, (text >> 2) + words), UTF8ToString(name), UTF8ToString(share),
                              UTF8ToString(prompt));
});

EM_JS(int, page_grid_size, (), { return Module.hanreadPage.gridSize(); });

// Whether the page on screen is to be saved now: not while the store is still writing
// an earlier one (the page saves it once that write ends, if it is still on screen).
EM_JS(int, page_save_due, (), { return Module.hanreadPage.saveDue(); });

// The bookmark file beside the program holds the page on screen.
EM_JS(void, page_saved, (), { Module.hanreadPage.pageSaved(); });

EM_JS(void, page_show_status, (const char* status), { Module.hanreadPage.showStatus(UTF8ToString(status)); });

// Waits for the page's next key and writes its token into buffer.
EM_ASYNC_JS(void, page_wait_token, (char* buffer, int size), {
  const token = await Module.hanreadPage.nextKey();
  stringToUTF8(token, buffer, size);
});

// Keys reach the worker only while the program yields to the browser: a long search
// yields now and then (not at every block it asks, which would slow it) to let them in.
EM_JS(int, page_yield_due, (), { return Module.hanreadPage.yieldDue(); });
EM_ASYNC_JS(void, page_yield, (), { await Module.hanreadPage.yieldToPage(); });

// The token of a key the page has sent, without waiting; false when there is none.
EM_JS(int, page_take_token, (char* buffer, int size), {
  const token = Module.hanreadPage.takeKey();
  if (token === null) return 0;
  stringToUTF8(token, buffer, size);
  return 1;
});

int start_web() { return 0; }

int enter_web() {
  frame_shown = false;
  return 0;
}

// The page shows the console text of the exit report once the program has ended.
void leave_web() {}

// The page view's page and the text view's grid both hold lines of units.
template <typename Lines>
int pack_lines(const Lines& lines, int line_count) {
  int at = 0;
  packed_text[at++] = static_cast<uint32_t>(line_count);
  for (int line = 0; line < line_count; ++line) {
    packed_text[at++] = lines[line].count;
    for (int unit = 0; unit < lines[line].count; ++unit) {
      const PageTextUnit& shown = lines[line].units[unit];
      packed_text[at++] = shown.character | static_cast<uint32_t>(shown.cells) << kCellsShift |
                          (shown.inverted ? kInvertedBit : 0);
    }
  }
  return at;
}

int pack_page_text(const PageTextRows* text) {
  static const PageTextRows kNoText{};
  const PageTextRows& shown = text != nullptr ? *text : kNoText;
  return pack_lines(shown.lines, shown.line_count);
}

void present_web(const uint8_t* frame) {
  if (const TextGrid* grid = display_text_grid(); grid != nullptr) {
    frame_shown = false;
    const int words = pack_lines(grid->lines, grid->line_count);
    page_show_grid(packed_text, words, display_page_status().name.c_str(), display_page_status().share.c_str(),
                   display_prompt_line().c_str());
  } else if (!frame_shown || std::memcmp(shown_frame, frame, kFrameBufferSize) != 0) {
    std::memcpy(shown_frame, frame, kFrameBufferSize);
    frame_shown = true;
    page_show_frame(shown_frame, kFrameBufferSize, packed_text, pack_page_text(display_page_text()));
  }
}

// The key of a token; false for a token that names none.
bool token_key(const char* token, uint16_t* word) {
  if (!key_token_word(token, word)) return false;
  bios_set_typed_character(key_token_character(token));
  return true;
}

// The page shown is saved as the program waits for the next key: not at each look for
// a key of a long search, whose page does not change.
uint16_t wait_key_web() {
  if (page_save_due() != 0) {
    display_save_now();
    page_saved();
  }
  for (;;) {
    char token[kTokenBufferSize];
    page_wait_token(token, sizeof token);
    uint16_t word = 0;
    if (token_key(token, &word)) return word;
  }
}

uint16_t poll_key_web() {
  if (page_yield_due() != 0) page_yield();
  char token[kTokenBufferSize];
  uint16_t word = kNoBiosKey;
  while (page_take_token(token, sizeof token) != 0) {
    if (token_key(token, &word)) return word;
  }
  return kNoBiosKey;
}

void status_web(const char* status) { page_show_status(status); }

TextGridSize text_grid_size_web() {
  const int size = page_grid_size();
  return TextGridSize{static_cast<int16_t>(size >> kGridColumnsShift), static_cast<int16_t>(size & kGridRowsMask)};
}

constexpr DisplayBackend kWebBackend = {
    "web", start_web, enter_web, leave_web, present_web, wait_key_web, status_web, true, text_grid_size_web,
    poll_key_web,
};

}  // namespace

const DisplayBackend* web_display_backend() { return &kWebBackend; }

uint16_t display_wait_key(const DisplayBackend* backend) {
  return backend == &kWebBackend ? wait_key_web() : backend->wait_key();
}

uint16_t display_poll_key(const DisplayBackend* backend) {
  if (backend == &kWebBackend) return poll_key_web();
  return backend->poll_key != nullptr ? backend->poll_key() : kNoBiosKey;
}

// The page is about to end the program's worker: save now what a quit would save.
extern "C" EMSCRIPTEN_KEEPALIVE void web_save_state() { display_save_now(); }
