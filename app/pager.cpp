// The pager keys of the extended keymap. The prompt line is drawn over the page's last
// line in the frame (the frame's free band below the lines is only a few pixels high),
// and given to back-ends with a status row to show there.
#include "app/pager.h"

#include "app/hanread.h"
#include "app/view.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "document/document.h"
#include "platform/bios.h"
#include "platform/display.h"
#include "platform/frame_buffer.h"
#include "platform/key_script.h"
#include "platform/settings.h"
#include "screen/screen.h"
#include "search/search.h"
#include "text/layout.h"
#include "text/page_finder.h"
#include "text/page_marks.h"
#include "text/render.h"


namespace {

constexpr int16_t kLeftEdge = 0;
constexpr int16_t kTopEdge = 0;
constexpr int16_t kClearFill = 0;
constexpr KeyCode kKeyCtrlE = 0x05;
constexpr KeyCode kKeyCtrlY = 0x19;
constexpr KeyCode kFirstPrintable = 0x20;
constexpr KeyCode kLastPrintable = 0x7E;
constexpr int32_t kShareLimit = 100;
constexpr int kTypedCapacity = 4 * kQueryMaxBytes;
// A search that runs longer shows its progress and can be stopped with Esc.
constexpr auto kProgressAfter = std::chrono::milliseconds(100);
constexpr const char* kNotFound = "Not found";

enum class Direction : int16_t { kForward, kBackward };

enum class PagerOutcome : int16_t {
  kNotMine,  // not a pager key: the page loop's own keys decide
  kStay,     // done; the page stays (its frame may show a prompt line)
  kNewPage,  // viewer.place is the new page's place (going back: the place it ends at)
};

struct Pager {
  ShownPage page;
  bool prompt_open;
  Direction prompt_direction;
  char typed[kTypedCapacity + 1];  // UTF-8
  Direction last_direction;
  // A prompt line is drawn over the page; the frame without it is kept.
  bool line_shown;
  bool counting;
  int32_t count;
  std::chrono::steady_clock::time_point search_started;
};

Pager pager;
uint8_t page_frame[kFrameBufferSize];
// The prompt line's KS C 5601 text: what a line can hold and more.
uint8_t line_text[2 * kQueryMaxBytes + kTextWindowSize / 4];

// Draws the line over the page's last line, its end when it is longer than a line.
void show_line(const std::string& utf8) {
  if (!pager.line_shown) std::memcpy(page_frame, frame_buffer, sizeof page_frame);
  pager.line_shown = true;
  const int32_t length = std::max(0, document_ks_text_of(utf8.c_str(), line_text, sizeof line_text));
  // The page's last line, of the lines the screen holds.
  const auto top = static_cast<int16_t>((screen_geometry.height / kLayout.line_pitch - 1) * kLayout.line_pitch);
  fill_rows(top, static_cast<int16_t>(screen_geometry.height - 1), kClearFill);
  const uint8_t* end = line_text + length;
  render_page(kLeftEdge, top, kLayout.line_pitch, find_previous_page(kLeftEdge, line_text, end, 1), end);
  display_show_prompt_line(utf8.c_str());
}

void hide_line() {
  if (pager.line_shown) std::memcpy(frame_buffer, page_frame, sizeof page_frame);
  pager.line_shown = false;
  display_show_prompt_line("");
}

std::string prompt_text() { return std::string(pager.prompt_direction == Direction::kForward ? "/" : "?") + pager.typed; }

void append_utf8(uint32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | c >> 6);
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | c >> 12);
    *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | c >> 18);
    *out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Typing stops where the query would no longer fit.
void type_character(uint32_t c) {
  std::string typed = pager.typed;
  append_utf8(c, &typed);
  uint8_t query[kQueryMaxBytes];
  if (typed.size() > kTypedCapacity || document_ks_text_of(typed.c_str(), query, kQueryMaxBytes) < 0) return;
  std::memcpy(pager.typed, typed.c_str(), typed.size() + 1);
}

void delete_character() {
  std::size_t length = std::strlen(pager.typed);
  while (length > 0 && (static_cast<uint8_t>(pager.typed[length - 1]) & 0xC0) == 0x80) --length;
  if (length > 0) --length;
  pager.typed[length] = '\0';
}

PagerOutcome go_to(TextPlace place) {
  hide_line();
  viewer.place = place;
  return PagerOutcome::kNewPage;
}

bool watch_search(int64_t done, int64_t total) {
  const bool slow = std::chrono::steady_clock::now() - pager.search_started >= kProgressAfter;
  if (slow) {
    const int64_t percent = total > 0 ? done * kShareLimit / total : 0;
    show_line(prompt_text() + "  " + std::to_string(percent) + "%");
  }
  // A key script's keys are all typed ahead: it is asked after every block.
  if (!slow && !key_script_active()) return true;
  return bios_poll_key() != kBiosKeyEsc;
}

PagerOutcome search(Direction direction) {
  if (!search_has_query()) return PagerOutcome::kStay;
  pager.search_started = std::chrono::steady_clock::now();
  int32_t found = kSearchNotFound;
  if (direction == Direction::kForward) {
    // From the page's second line on: the matches on a line all show at once.
    found = search_forward(chosen_view()->line_after(pager.page.start).source, viewer.file_size, watch_search);
  } else {
    found = search_backward(viewer.place.source, viewer.file_size, watch_search);
  }
  if (found == kSearchStopped) {
    hide_line();
    return PagerOutcome::kStay;
  }
  if (found == kSearchNotFound) {
    show_line(kNotFound);
    return PagerOutcome::kStay;
  }
  view_mark(found, search_match_end());
  return go_to(view_line_holding_character(chosen_view(), found, search_match_paragraph(kTextWindowSize)));
}

Direction opposite(Direction direction) {
  return direction == Direction::kForward ? Direction::kBackward : Direction::kForward;
}

PagerOutcome prompt_key(KeyCode key) {
  if (key == kKeyEsc) {
    pager.prompt_open = false;
    hide_line();
    return PagerOutcome::kStay;
  }
  if (key == kKeyEnter) {
    pager.prompt_open = false;
    pager.last_direction = pager.prompt_direction;
    // An empty query searches again for the last one.
    if (pager.typed[0] != '\0' && !search_set_query(pager.typed)) {
      hide_line();
      return PagerOutcome::kStay;
    }
    return search(pager.prompt_direction);
  }
  if (key == kKeyBackspace) {
    delete_character();
  } else if (key >= kFirstPrintable && key <= kLastPrintable) {
    type_character(key);
  } else if (key == kKeyTypedText) {
    type_character(bios_typed_character());
  }
  show_line(prompt_text());
  return PagerOutcome::kStay;
}

void open_prompt(Direction direction) {
  pager.prompt_open = true;
  pager.prompt_direction = direction;
  pager.typed[0] = '\0';
  show_line(prompt_text());
}

PagerOutcome go_to_share(int32_t percent) {
  if (percent <= 0) return go_to(TextPlace{0, 0});
  const auto at = static_cast<int32_t>(int64_t{percent} * viewer.file_size / kShareLimit);
  return go_to(view_line_holding(chosen_view(), at));
}

// Ignored where Down is, and on the first page.
PagerOutcome line_forward() {
  if (!pager.page.text_after) return PagerOutcome::kStay;
  return go_to(chosen_view()->line_after(pager.page.start));
}

PagerOutcome line_back() {
  if (document_is_text_start(viewer.place)) return PagerOutcome::kStay;
  return go_to(chosen_view()->line_before(viewer.place));
}

void show_facts() {
  const int32_t last = document_position_of(pager.page.end) - 1;
  char facts[kPathBufferSize + 96];
  std::snprintf(facts, sizeof facts, "%s  %ld bytes  %ld-%ld  %ld%%", display_printable_text(viewer.document_name).c_str(),
                static_cast<long>(viewer.file_size), static_cast<long>(viewer.position),
                static_cast<long>(std::max(last, viewer.position)),
                static_cast<long>(position_percent(viewer.position, viewer.file_size)));
  show_line(facts);
}

bool is_digit(KeyCode key) { return key >= '0' && key <= '9'; }

PagerOutcome last_page(int16_t* going_back) {
  if (viewer.file_size == 0) return PagerOutcome::kStay;
  *going_back = 1;
  return go_to(TextPlace{viewer.file_size, 0});
}

// One key, as read_key gave it (before the keymap turns q into ESC).
PagerOutcome pager_key(KeyCode key, int16_t* going_back) {
  if (pager.prompt_open) return prompt_key(key);
  const bool counted = pager.counting;
  pager.counting = false;
  if (is_digit(key)) {
    pager.count = std::min<int32_t>((counted ? pager.count * 10 : 0) + (key - '0'), kShareLimit);
    pager.counting = true;
    return PagerOutcome::kStay;
  }
  switch (key) {
    case '/':
      open_prompt(Direction::kForward);
      return PagerOutcome::kStay;
    case '?':
      open_prompt(Direction::kBackward);
      return PagerOutcome::kStay;
    case 'n':
      return search(pager.last_direction);
    case 'N':
      return search(opposite(pager.last_direction));
    case '%':
      if (!counted) return PagerOutcome::kStay;
      return pager.count >= kShareLimit ? last_page(going_back) : go_to_share(pager.count);
    case 'g':
      return go_to(TextPlace{0, 0});
    case 'G':
      return last_page(going_back);
    case 'j':
    case kKeyCtrlE:
      return line_forward();
    case 'k':
    case kKeyCtrlY:
      return line_back();
    case '=':
      show_facts();
      return PagerOutcome::kStay;
    case kKeyEsc:
      // Esc takes a message away before it quits.
      if (!pager.line_shown) return PagerOutcome::kNotMine;
      hide_line();
      return PagerOutcome::kStay;
    default:
      return PagerOutcome::kNotMine;
  }
}

}  // namespace

KeyCode pager_read_key(const ShownPage& page, int16_t* going_back) {
  pager.page = page;
  pager.line_shown = false;
  for (;;) {
    const KeyCode key = read_key();
    if (settings.keymap != Keymap::kExtended) return key;
    switch (pager_key(key, going_back)) {
      case PagerOutcome::kNewPage:
        return kKeyPagerMoved;
      case PagerOutcome::kStay:
        break;
      case PagerOutcome::kNotMine:
        return key;
    }
  }
}

void pager_show_prompt_line(const char* utf8) {
  pager.line_shown = false;
  show_line(utf8);
}

void pager_find_matches(const uint8_t* start, const uint8_t* end, int32_t before, PageMarks* marks) {
  marks->count = 0;
  search_mark_matches(start, end, [before, marks](int32_t at, int16_t length) {
    if (at < before) page_marks_add(marks, static_cast<int16_t>(at), length);
  });
}

void pager_mark_frame_page(const uint8_t* start, const uint8_t* page_end, const uint8_t* end) {
  // Nobody would see them: the frame is not drawn and the back-end reads no page text.
  if (!search_has_query() || !(display_frame_seen() || display_backend()->reads_page_text)) return;
  static PageMarks marks;
  pager_find_matches(start, end, static_cast<int32_t>(page_end - start), &marks);
  show_page_marks(kLeftEdge, kTopEdge, viewer.page_height, start, end, &marks);
}
