// HANREAD: the viewer's spine. The entry procedure fixes the order of everything:
// start-up, the page loop, and a shutdown that always saves the bookmark file and
// reports where the user stopped.
#include "app/hanread.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "app/banner.h"
#include "app/view.h"
#include "app/command_options.h"
#include "app/document_input.h"
#include "bookmark/bookmark.h"
#include "document/document.h"
#include "font/font.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/document_source.h"
#include "platform/dos_file.h"
#include "platform/settings.h"
#include "screen/screen.h"
#include "support/assert_report.h"
#include "support/build_variant.h"
#include "support/strtool.h"
#include "text/layout.h"

Viewer viewer;
namespace {

constexpr const char* kModuleName = "HANREAD.CPP";
constexpr int32_t kNullBufferCheckLine = 184;

constexpr int16_t kClearFill = 0;
constexpr int64_t kPercent = 100;
constexpr const char* kStandardInputArgument = "-";
constexpr const char* kStandardInputDocumentName = "(stdin)";

char data_file_path[kPathBufferSize];

// The argument that names the document, as typed; null when none does.
const char* document_argument = nullptr;
int16_t take_document_name(const char* argument, char* name_buffer);
int16_t take_standard_input(char* name_buffer);

void load_fonts(const char* program_path) {
  split_program_path(&program_path_parts, program_path);
  // A path that does not fit leaves "" behind, which the loader cannot open: the
  // loader then reports the font missing rather than reading another file.
  for (const FontFile& font : kFontFiles) {
    make_data_path(&program_path_parts, data_file_path, sizeof data_file_path, font.name);
    font.load(data_file_path);
  }
}

void compute_page_geometry() {
  viewer.page_height = static_cast<int16_t>(screen_geometry.height / kLayout.line_pitch * kLayout.line_pitch);
  viewer.lines_per_page = static_cast<int16_t>(viewer.page_height / kLayout.line_pitch);
}

void print_exit_report() {
  console_printf("File Position: %ld/%ld (%ld%%)\n\n", static_cast<long>(viewer.position),
                 static_cast<long>(viewer.file_size),
                 static_cast<long>(position_percent(viewer.position, viewer.file_size)));
}

bool is_forward_key(KeyCode key) { return key == kKeySpace || key == kKeyEnter || key == kKeyDown; }

// The extended keymap's keys as the keys they stand for; End becomes the last-page
// command. The classic keymap leaves every key as it is.
KeyCode apply_keymap(KeyCode key) {
  if (settings.keymap != Keymap::kExtended) return key;
  if (key == kKeyLowerQ || key == kKeyUpperQ) return kKeyEsc;
  if (key == kKeyPageDown) return kKeyDown;
  if (key == kKeyPageUp) return kKeyUp;
  return key == kKeyEnd ? kKeyLastPage : key;
}

// Waits until a key changes the page or quits; ignored keys leave the screen as it
// is. Returns the new value of the running flag. The tests run in this order for every
// key, so a forward key on the last page is ignored like any other.
int16_t wait_for_command(const ShownPage& page, int16_t* going_back) {
  for (;;) {
    const KeyCode key = watch_arrival() ? apply_keymap(pager_read_key(page, going_back)) : kKeyEsc;
    if (key == kKeyEsc || key == kKeyPagerMoved) return key == kKeyEsc ? 0 : 1;
    if (is_forward_key(key) && text_follows(page)) {
      viewer.place = page.end;
      return 1;
    }
    if (key == kKeyUp && !document_is_text_start(viewer.place)) {
      *going_back = 1;
      return 1;
    }
    if (key == kKeyHome) {
      viewer.place = TextPlace{0, 0};
      return 1;
    }
    // The last page ends where the document does, as paging back from the end finds it.
    if (key == kKeyLastPage && whole_document_arrived() && viewer.file_size > 0) {
      viewer.place = TextPlace{viewer.file_size, 0};
      *going_back = 1;
      return 1;
    }
    // The screen's grid of cells changed size: the text view lays the same page out
    // again, from its first character, for the new grid. The page view has no grid
    // and ignores it like any other key.
    if (key == kKeyGridChanged && settings.view == ViewKind::kText) return 1;
  }
}

// The share the status line shows: in the page view of the page's start, as ever; in
// the text view of its end, so that the last page, which shows the document's end,
// says 100 %.
int32_t shown_percent(const View* view, const ShownPage& page) {
  if (!view->share_at_end) return position_percent(viewer.position, viewer.file_size);
  if (!page.text_after) return static_cast<int32_t>(kPercent);
  return position_percent(document_position_of(page.end), viewer.file_size);
}

int command_exit_status(int16_t command) {
  return command == kCommandNameTooLong || command == kCommandUsage ? kExitRefused : EXIT_SUCCESS;
}

void free_recent_list() {
  std::free(recent_list);
  recent_list = nullptr;
}

}  // namespace

int32_t position_percent(int32_t position, int32_t file_size) {
  if (file_size == 0) return 0;
  return static_cast<int32_t>(position * kPercent / file_size);
}

void show_banner(int16_t short_form) {
  for (const BannerLine& line : kBuildBanner) {
    if (short_form == 0 || !line.full_only) console_write(line.text);
  }
}

KeyCode read_key() {
  const uint16_t word = bios_read_key();
  const uint8_t ascii = word & 0xFF;
  return ascii != 0 ? ascii : static_cast<KeyCode>(0x100 + (word >> 8));
}

void page_loop() {
  int16_t running = 1;
  int16_t going_back = 0;
  // The view makes every page: the loop need not know whether it is the palmtop's
  // frame or the text view's grid. Positions are the document's byte offsets either
  // way, so the bookmark file, the exit report and the share mean what they always
  // meant.
  const View* view = chosen_view();
  // A stored position inside a character of a transcoded document shows the page
  // that begins with that character.
  viewer.place = document_place_of(viewer.position);
  const char* encoding_label = document_encoding_label(document_encoding());
  while (running == 1) {
    follow_document(viewer.place);
    const ShownPage page = going_back != 0 ? view->show_before(viewer.place) : view->show_at(viewer.place);
    going_back = 0;
    viewer.place = page.start;
    viewer.position = document_position_of(viewer.place);
    bookmark_record_position(viewer.position);
    show_document_status(encoding_label, shown_percent(view, page));
    running = wait_for_command(page, &going_back);
    if (display_frame_seen()) clear_screen(kClearFill);  // no page is drawn into a frame unseen
  }
}

// Options come before the file name, and "--" ends them; "-" names standard input.
// A classic help switch ends the parse whatever follows it, as it always has; a name
// that begins with "/" and is no help switch is an absolute path, a name like any
// other. The argument vector is left as typed: only a copy is upper-cased, so that
// ps and pgrep show what the user typed. With no name, standard input is read when it
// is a pipe and the pages go to a window or the terminal (headless, it holds the keys);
// else the help is printed, as ever. (The null check stays on its report's line.)
int16_t parse_command_line(int16_t argc, char** argv, char* name_buffer) {
  if (name_buffer == nullptr) { static_assert(__LINE__ == kNullBufferCheckLine); assert_fail(kModuleName, kNullBufferCheckLine); }
  document_argument = nullptr;
  name_buffer[0] = '\0';
  bool options_ended = false;
  const char* name = nullptr;
  for (int16_t i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (name == nullptr && !options_ended && is_classic_help_switch(argument)) {
      show_banner(0);
      return kCommandHelp;
    }
    if (name != nullptr) {
      print_usage_error("one document at a time; a second file name", argument);
      return kCommandUsage;
    }
    if (!options_ended && is_end_of_options(argument)) {
      options_ended = true;
    } else if (!options_ended && is_option(argument)) {
      return run_option(argument);
    } else {
      name = argument;
    }
  }
  if (name == nullptr && source_standard_input_is_pipe() && display_backend() != none_display_backend()) {
    name = kStandardInputArgument;
  }
  if (name == nullptr) {
    show_banner(0);
    return kCommandNoArgument;
  }
  return is_standard_input_name(name) ? take_standard_input(name_buffer) : take_document_name(name, name_buffer);
}

namespace {

// The name into the buffer, upper-cased there, and the argument kept as typed: the
// upper-cased copy is what is shown, reported and kept in the bookmark file, but the
// file is opened by the typed spelling, so that an existing file of exactly this name
// wins over its other letter cases, and a failure to open it quotes what the user
// typed. A name is copied only whole: a cut name could open a different file.
int16_t take_document_name(const char* argument, char* name_buffer) {
  const std::size_t length = std::strlen(argument);
  if (length >= kPathBufferSize) {
    std::fprintf(stderr, "hanread: the document name is too long (at most %zu characters)\n", kPathBufferSize - 1);
    return kCommandNameTooLong;
  }
  std::memcpy(name_buffer, argument, length + 1);
  str_upper(name_buffer);
  document_argument = argument;
  return kCommandGoOn;
}

// Standard input has no name: the document is called "(stdin)", and
// document_argument stays null.
int16_t take_standard_input(char* name_buffer) {
  std::snprintf(name_buffer, kPathBufferSize, "%s", kStandardInputDocumentName);
  return kCommandGoOn;
}

// The size a document is remembered by: a compressed file's own, which is known at
// once and stays the same while its text is still arriving.
int32_t remembered_size() {
  if (!source_is_compressed()) return viewer.file_size;
  return static_cast<int32_t>(std::min<int64_t>(source_file_size(), kLargestDocumentSize));
}

// A pipe's document has no file to be remembered by: neither store keeps it.
void save_places() {
  if (!source_is_pipe()) bookmark_save();
}

// The per-file places know a file by its canonical path and the size it is remembered by.
void identify_document() {
  char canonical_path[kPathBufferSize];
  const int64_t position_limit = source_is_compressed() ? kLargestDocumentSize : viewer.file_size;
  if (dos_canonical_path(document_argument, canonical_path)) {
    bookmark_identify_document(canonical_path, remembered_size(), position_limit);
  }
}

void shut_down() {
  document_close();
  source_close(viewer.document);
  viewer.document = nullptr;
  for (auto font = std::rbegin(kFontFiles); font != std::rend(kFontFiles); ++font) font->release();
  set_video_mode(VIDEO_TEXT);
  // Leaving graphics may save the place first, while the display may still hang.
  display_set_save_procedure(nullptr);
  show_banner(1);
  console_write("\nSaving Bookmark File.\n\n");
  save_places();
  free_recent_list();
}

}  // namespace

int hanread_main(int argc, char** argv) {
  recent_list = static_cast<RecentList*>(std::calloc(1, sizeof(RecentList)));
  if (recent_list == nullptr) {
    std::fprintf(stderr, "hanread: out of memory\n");
    return EXIT_FAILURE;
  }
  const int16_t command = parse_command_line(static_cast<int16_t>(std::min(argc, int{INT16_MAX})), argv,
                                             viewer.document_name);
  if (command != kCommandGoOn) {
    free_recent_list();
    return command_exit_status(command);
  }
  viewer.document = source_open(document_argument);
  if (viewer.document == nullptr) {
    console_write("Error : Docment File not found.\n");
    std::fprintf(stderr, "hanread: %s: %s\n",
                 display_printable_text(document_argument != nullptr ? document_argument : kStandardInputArgument).c_str(),
                 source_open_failure());
    free_recent_list();
    return kExitNoDocument;
  }
  // Measured before the screen changes, so that a document too large for a document
  // position is refused while the console is still in text mode. A spool stops at the
  // largest size instead.
  const int64_t file_size = document_opening_size(viewer.document);
  if (file_size > kLargestDocumentSize) {
    std::fprintf(stderr, "hanread: %s is too large (2 GiB or more)\n", display_printable_text(viewer.document_name).c_str());
    source_close(viewer.document);
    free_recent_list();
    return kExitRefused;
  }
  screen_init();
  set_video_mode(VIDEO_GRAPHICS);
  load_fonts(argv[0]);
  bookmark_choose_place();
  viewer.file_size = static_cast<int32_t>(file_size);
  compute_page_geometry();
  viewer.position = 0;
  if (!source_is_pipe()) {
    identify_document();
    bookmark_lookup(viewer.document_name, remembered_size(), &viewer.position);
  }
  document_open(viewer.document, viewer.file_size, settings.encoding);
  reach_kept_position(&viewer.position);
  display_set_save_procedure(save_places);
  page_loop();
  shut_down();
  print_exit_report();
  report_document_problem();
  return EXIT_SUCCESS;
}
