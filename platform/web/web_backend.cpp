// The web back-end: the page of the browser edition. The program runs in a worker of
// the page (platform/web/site/hanread-worker.js); frames go to the page's canvas, keys
// come from the page as key-script tokens, and the wait for one yields to the browser
// through Asyncify, so the page loop stays a loop that blocks in read_key.
#include <emscripten.h>

#include <cstring>

#include "platform/display.h"
#include "platform/frame_buffer.h"
#include "platform/key_script.h"

namespace {

// Longer than any key-script token.
constexpr int kTokenBufferSize = 32;

// The frame the page shows: an unchanged frame (a key that was ignored) is not sent again.
uint8_t shown_frame[kFrameBufferSize];
bool frame_shown = false;

EM_JS(void, page_show_frame, (const uint8_t* frame, int size), {
  Module.hanreadPage.showFrame(HEAPU8.slice(frame, frame + size));
});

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

void present_web(const uint8_t* frame) {
  if (frame_shown && std::memcmp(shown_frame, frame, kFrameBufferSize) == 0) return;
  std::memcpy(shown_frame, frame, kFrameBufferSize);
  frame_shown = true;
  page_show_frame(shown_frame, kFrameBufferSize);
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
    "web", start_web, enter_web, leave_web, present_web, wait_key_web, status_web,
};

}  // namespace

const DisplayBackend* web_display_backend() { return &kWebBackend; }

// The page is being hidden or closed: save now what a quit would save.
extern "C" EMSCRIPTEN_KEEPALIVE void web_save_state() { display_save_now(); }
