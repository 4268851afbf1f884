// The whole page loop, headless, on an arbitrary document and an arbitrary key
// sequence, in the build this target is compiled for.
//
// Input: document bytes, then the key bytes, then the start position (2 bytes, little
// endian, taken modulo the document size) and last the number of key bytes (1 byte).
// Each key byte picks a BIOS word from kKeys by its low four bits; when the keys run out
// (at most kMostKeys) the loop gets ESC. A key byte with its top bit set also changes
// the document before the key arrives: bits 4 to 6 give the eighths of it that are
// kept, and 7 of them mean the document grown to twice its length.
//
// Every input runs twice, with the classic keymap and with the extended one, in which
// PgDn and PgUp page and End shows the page that ends the document.
//
// A back-end of this target's own checks, at every key read, that the position lies in
// the document as it was measured, that slot 0 of the list holds it, and that the screen
// shows exactly the page that belongs there: the window the loop should have read from
// the file as it is now, drawn afresh.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/hanread.h"
#include "bookmark/bookmark.h"
#include "fuzz/fuzz_support.h"
#include "platform/display.h"
#include "platform/dos_file.h"
#include "platform/frame_buffer.h"
#include "platform/settings.h"
#include "screen/screen.h"
#include "text/layout.h"
#include "text/render.h"

namespace {

constexpr int32_t kWindowSize = 2000;
constexpr std::size_t kTrailerSize = 3;  // start position (2 bytes) and key count
constexpr std::size_t kMostKeys = 64;    // more pages a run only slow the search down
constexpr uint8_t kKeyPickBits = 0x0F;
constexpr uint8_t kChangesDocument = 0x80;
constexpr int kEighthsShift = 4;
constexpr int kEighthsBits = 0x07;
constexpr int kGrowsDocument = 7;

constexpr uint16_t kEsc = 0x011B;
constexpr uint16_t kKeys[] = {
    0x5000, 0x3920, 0x1C0D, 0x4800, 0x4700,  // down, space, enter, up, home
    0xE00D,                                  // keypad Enter: the ASCII code counts
    0x4900, 0x5100, 0x4F00, 0x4B00, 0x3B00,  // PgUp, PgDn, End (classic: ignored), Left, F1
    0x1E61, 0x0F09, 0x0048, 0x0000,          // a, Tab, an 'H' without scan code, an empty word
    kEsc,
};
static_assert(std::size(kKeys) == kKeyPickBits + 1);

struct Input {
  const uint8_t* document;
  std::size_t document_size;
  const uint8_t* keys;
  std::size_t key_count;
  int32_t start;
};

Input split_input(const uint8_t* data, std::size_t size) {
  if (size < kTrailerSize) return {data, size, nullptr, 0, 0};
  const std::size_t key_count = std::min({std::size_t{data[size - 1]}, kMostKeys, size - kTrailerSize});
  const std::size_t document_size = size - kTrailerSize - key_count;
  const int32_t start_word = data[size - 3] | data[size - 2] << 8;
  const int32_t start = document_size == 0 ? 0 : start_word % static_cast<int32_t>(document_size);
  return {data, document_size, data + document_size, key_count, start};
}

// What the target knows of the page on screen between two key reads.
struct Model {
  Input input;
  std::string file = {};  // what the document file holds now
  std::size_t next_key = 0;
  bool first_page = true;
  uint16_t last_key = 0;
  int32_t shown = 0;      // position of the page on screen
  int16_t shown_used = 0;
  int32_t window_end = 0;  // where the window of that page ended
};

Model model;

int32_t document_size() { return static_cast<int32_t>(model.input.document_size); }

int32_t file_size() { return static_cast<int32_t>(model.file.size()); }

// The bytes of the file from from up to to, as far as it reaches.
std::string file_bytes(int32_t from, int32_t to) {
  const int32_t end = std::min(to, file_size());
  return from < end ? model.file.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(end - from)) : "";
}

KeyCode key_code(uint16_t word) {
  const uint8_t ascii = word & 0xFF;
  return ascii != 0 ? ascii : static_cast<KeyCode>(0x100 + (word >> 8));
}

bool extended_keymap() { return settings.keymap == Keymap::kExtended; }

// The key the loop should act on: the extended keymap's PgDn and PgUp are Down and Up.
KeyCode acted_key(uint16_t word) {
  const KeyCode key = key_code(word);
  if (extended_keymap() && key == kKeyPageDown) return kKeyDown;
  if (extended_keymap() && key == kKeyPageUp) return kKeyUp;
  return key;
}

// End, which only the extended keymap has, goes to the last page of a document that has one.
bool goes_to_last_page(KeyCode key) { return key == kKeyEnd && extended_keymap() && document_size() > 0; }

// Draws the page at position from the window that ends at window_end into a cleared
// frame buffer, compares it with the loop's frame and puts that frame back.
int16_t check_screen_shows(int32_t position, int32_t window_end) {
  static uint8_t loop_frame[kFrameBufferSize];
  std::memcpy(loop_frame, frame_buffer, sizeof loop_frame);
  std::memset(frame_buffer, 0, sizeof frame_buffer);
  const std::string bytes = file_bytes(position, window_end);
  const FuzzWindow window = fuzz_window(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const int16_t used = render_page(0, 0, viewer.page_height, window.begin(), window.end());
  FUZZ_CHECK(std::memcmp(loop_frame, frame_buffer, sizeof loop_frame) == 0);
  std::memcpy(frame_buffer, loop_frame, sizeof loop_frame);
  return used;
}

// Where the last key should have taken the loop, and the window end of the page there.
// False when the key was ignored and the page stays.
bool check_page_change() {
  const int32_t position = viewer.position;
  const KeyCode key = acted_key(model.last_key);
  const bool forward = key == kKeyDown || key == kKeySpace || key == kKeyEnter;
  if (model.first_page) {
    model.first_page = false;
    FUZZ_CHECK(position == model.input.start);
  } else if (forward && model.shown + model.shown_used < document_size()) {
    FUZZ_CHECK(position == model.shown + model.shown_used);
  } else if (key == kKeyUp && model.shown > 0) {
    FUZZ_CHECK(position < model.shown);
    FUZZ_CHECK(position >= std::max(0, model.shown - kWindowSize));
    model.window_end = model.shown;  // the window ends where the user was
    return true;
  } else if (key == kKeyHome) {
    FUZZ_CHECK(position == 0);
  } else if (goes_to_last_page(key)) {
    FUZZ_CHECK(position < document_size());
    FUZZ_CHECK(position >= std::max(0, document_size() - kWindowSize));
    model.window_end = document_size();  // the window ends where the document did
    return true;
  } else {
    FUZZ_CHECK(position == model.shown);
    return false;
  }
  model.window_end = position + kWindowSize;
  return true;
}

const std::string& document_path() {
  static const std::string path = fuzz_scratch_dir() + "document.txt";
  return path;
}

// Cuts the document short or grows it while it is open.
void change_document(uint8_t pick) {
  const int eighths = pick >> kEighthsShift & kEighthsBits;
  const std::string original(reinterpret_cast<const char*>(model.input.document), model.input.document_size);
  model.file = eighths == kGrowsDocument ? original + original : original.substr(0, original.size() * eighths / 8);
  fuzz_write_file(document_path(), model.file.data(), model.file.size());
}

uint16_t checking_wait_key() {
  static uint8_t verified[kFrameBufferSize];  // the frame last checked
  const int32_t position = viewer.position;
  FUZZ_CHECK(position >= 0);
  FUZZ_CHECK(position < document_size() || position == 0);
  FUZZ_CHECK(recent_list->slots[0].position == position);
  const KeyCode key = acted_key(model.last_key);
  const bool was_up = !model.first_page && key == kKeyUp && model.shown > position;
  const bool was_end = !model.first_page && goes_to_last_page(key);
  if (check_page_change()) {
    const int16_t used = check_screen_shows(position, model.window_end);
    // Back and forward again returns to the page the user left, and the last page ends
    // where the document does, unless the document shrank.
    if ((was_up || was_end) && model.window_end <= file_size()) {
      FUZZ_CHECK(used == model.window_end - position);
    }
    model.shown = position;
    model.shown_used = used;
    std::memcpy(verified, frame_buffer, sizeof verified);
  } else {
    FUZZ_CHECK(std::memcmp(verified, frame_buffer, sizeof verified) == 0);  // not redrawn
  }
  if (model.next_key >= model.input.key_count) return model.last_key = kEsc;
  const uint8_t pick = model.input.keys[model.next_key++];
  if (pick & kChangesDocument) change_document(pick);
  model.last_key = kKeys[pick & kKeyPickBits];
  return model.last_key;
}

int start_checking() { return 0; }
int enter_checking() { return 0; }
void leave_checking() {}
void present_checking(const uint8_t*) {}

const DisplayBackend kCheckingBackend = {"fuzz",           start_checking,    enter_checking, leave_checking,
                                         present_checking, checking_wait_key, nullptr};

void run_page_loop(const uint8_t* data, std::size_t size) {
  display_use_backend(&kCheckingBackend);
  model = Model{split_input(data, size)};
  model.file.assign(reinterpret_cast<const char*>(model.input.document), model.input.document_size);
  fuzz_write_file(document_path(), model.file.data(), model.file.size());

  RecentList list{};
  recent_list = &list;
  std::snprintf(viewer.document_name, sizeof viewer.document_name, "%s", document_path().c_str());
  viewer.document = dos_open(viewer.document_name, DosOpenMode::kReadBinary);
  FUZZ_CHECK(viewer.document != nullptr);
  viewer.file_size = document_size();
  viewer.page_height = static_cast<int16_t>(screen_geometry.height / kLayout.line_pitch * kLayout.line_pitch);
  viewer.lines_per_page = static_cast<int16_t>(viewer.page_height / kLayout.line_pitch);
  viewer.position = model.input.start;
  std::memset(frame_buffer, 0, sizeof frame_buffer);  // as the mode switch leaves it

  document_open(viewer.document, viewer.file_size, DocumentEncoding::kEucKr);
  page_loop();
  document_close();

  FUZZ_CHECK(viewer.position == model.shown);
  FUZZ_CHECK(recent_list->slots[0].position == model.shown);
  dos_close(viewer.document);
  viewer.document = nullptr;
  recent_list = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_use_screen_and_fonts();
  for (const Keymap keymap : {Keymap::kClassic, Keymap::kExtended}) {
    settings.keymap = keymap;
    run_page_loop(data, size);
  }
  return 0;
}
