// The web back-end: the page of the browser edition. The program runs in a worker of
// the page (platform/web/site/hanread-worker.js); frames go to the page's canvas with
// the page's text for its selectable layer, keys come from the page as key-script
// tokens, and the wait for one yields to the browser through Asyncify, so the page loop
// stays a loop that blocks in read_key. Every page shown is saved at once: a tab can
// be closed, or the browser killed, at any moment.
#include <emscripten.h>

#include <cstring>

#include "platform/display.h"
#include "platform/frame_buffer.h"
#include "platform/key_script.h"

namespace {

// Longer than any key-script token.
constexpr int kTokenBufferSize = 32;
// The page's text as the page reads it: the line count, then each line's unit count
// and its units, each the character with its cells in the top byte.
constexpr int kCellsShift = 24;
constexpr int kPackedTextWords = 1 + kPageTextLines * (1 + kPageTextUnits);
uint32_t packed_text[kPackedTextWords];

// The frame the page shows: an unchanged frame (a key that was ignored) is not sent again.
uint8_t shown_frame[kFrameBufferSize];
bool frame_shown = false;

EM_JS(void, page_show_frame, (const uint8_t* frame, int size, const uint32_t* text, int words), {
  Module.hanreadPage.showFrame(HEAPU8.slice(frame, frame + size), HEAPU32.slice(text >> 2, (text >> 2) + words));
});

// The bookmark file beside the program holds the page on screen.
EM_JS(void, page_saved, (), { Module.hanreadPage.pageSaved(); });

EM_JS(void, page_show_status, (const char* status), { Module.hanreadPage.showStatus(UTF8ToString(status)); });

// Waits for the page's next key and writes its token into buffer.
EM_ASYNC_JS(void, page_wait_token, (char* buffer, int size), {
  const token = await Module.hanreadPage.nextKey();
  stringToUTF8(token, buffer, size);
});

int start_web() { return 0; }

int enter_web() {
  frame_shown = false;
  return 0;
}

// The page shows the console text of the exit report once the program has ended.
void leave_web() {}

int pack_page_text(const PageTextRows* text) {
  int at = 0;
  packed_text[at++] = text == nullptr ? 0 : text->line_count;
  for (int line = 0; text != nullptr && line < text->line_count; ++line) {
    packed_text[at++] = text->lines[line].count;
    for (int unit = 0; unit < text->lines[line].count; ++unit) {
      const PageTextUnit& shown = text->lines[line].units[unit];
      packed_text[at++] = shown.character | static_cast<uint32_t>(shown.cells) << kCellsShift;
    }
  }
  return at;
}

void present_web(const uint8_t* frame) {
  if (!frame_shown || std::memcmp(shown_frame, frame, kFrameBufferSize) != 0) {
    std::memcpy(shown_frame, frame, kFrameBufferSize);
    frame_shown = true;
    page_show_frame(shown_frame, kFrameBufferSize, packed_text, pack_page_text(display_page_text()));
  }
  display_save_now();
  page_saved();
}

uint16_t wait_key_web() {
  for (;;) {
    char token[kTokenBufferSize];
    page_wait_token(token, sizeof token);
    uint16_t word = 0;
    if (key_token_word(token, &word)) return word;
  }
}

void status_web(const char* status) { page_show_status(status); }

constexpr DisplayBackend kWebBackend = {
    "web", start_web, enter_web, leave_web, present_web, wait_key_web, status_web, true,
};

}  // namespace

const DisplayBackend* web_display_backend() { return &kWebBackend; }

// The page is about to end the program's worker: save now what a quit would save.
extern "C" EMSCRIPTEN_KEEPALIVE void web_save_state() { display_save_now(); }
