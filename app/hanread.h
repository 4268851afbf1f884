// HANREAD: the viewer's entry procedure, command line, banner and page loop.
#pragma once

#include <cstdint>

#include "document/document.h"
#include "support/data_path.h"

struct DosFile;

// The values of the entry procedure that live for the whole run and that the page
// loop works on.
struct Viewer {
  char document_name[kPathBufferSize];
  DosFile* document;
  int32_t file_size;
  int16_t page_height;
  int16_t lines_per_page;
  // The source offset of the page on screen, as shown and stored.
  int32_t position;
  // Where that page begins in the text the page loop reads.
  TextPlace place;
};

extern Viewer viewer;

// The entry procedure; argv[0] is the program's own absolute path. Returns the exit
// status.
int hanread_main(int argc, char** argv);

// parse_command_line results.
inline constexpr int16_t kCommandGoOn = 0;
inline constexpr int16_t kCommandHelp = -2;
inline constexpr int16_t kCommandNoArgument = -3;
// The name does not fit the document-name buffer; a message is on stderr.
inline constexpr int16_t kCommandNameTooLong = -4;
// --version and --print-settings have printed what they print.
inline constexpr int16_t kCommandVersion = -5;
inline constexpr int16_t kCommandPrintSettings = -6;
// An unknown option or a second file name; the usage is on stderr.
inline constexpr int16_t kCommandUsage = -7;

// Exit status of a run refused before the screen changes: a name that does not fit,
// a document too large for a document position, a command line not understood.
inline constexpr int kExitRefused = 2;
// Exit status when the document cannot be opened: missing, unreadable, or no regular
// file.
inline constexpr int kExitNoDocument = 1;

// A document position is signed 32-bit; a larger document is refused.
inline constexpr int64_t kLargestDocumentSize = INT32_MAX;

int16_t parse_command_line(int16_t argc, char** argv, char* name_buffer);
void show_banner(int16_t short_form);

// A key: the ASCII code when the BIOS reports one, else 0x100 plus the scan code.
using KeyCode = uint16_t;
inline constexpr KeyCode kKeyEsc = 0x1B;
inline constexpr KeyCode kKeyEnter = 0x0D;
inline constexpr KeyCode kKeySpace = 0x20;
inline constexpr KeyCode kKeyDown = 0x150;
inline constexpr KeyCode kKeyUp = 0x148;
inline constexpr KeyCode kKeyHome = 0x147;
inline constexpr KeyCode kKeyEnd = 0x14F;
inline constexpr KeyCode kKeyPageUp = 0x149;
inline constexpr KeyCode kKeyPageDown = 0x151;
inline constexpr KeyCode kKeyLowerQ = 'q';
inline constexpr KeyCode kKeyUpperQ = 'Q';
inline constexpr KeyCode kKeyLowerG = 'g';
inline constexpr KeyCode kKeyUpperG = 'G';
// No key's code: what End means in the extended keymap, show the last page.
inline constexpr KeyCode kKeyLastPage = 0x200;
// What read_key makes of kBiosGridChanged: the screen's grid of cells changed size.
inline constexpr KeyCode kKeyGridChanged = 0x1FF;
// Typed text beyond ASCII (kBiosTypedText); its character is bios_typed_character().
inline constexpr KeyCode kKeyTypedText = 0x1FE;
inline constexpr KeyCode kKeyBackspace = 0x08;

KeyCode read_key();

// The extended keymap's pager keys (pager.cpp): the search prompt (/ and ?), n and N,
// a share of the document (digits then %), g and G, line steps (j, k, Ctrl-E, Ctrl-Y)
// and the document's facts (=). Waits for a key for the page loop on the page shown:
// the pager's own keys are done on the way, and one that moved to another page
// (viewer.place, or going back the place that page ends at, with *going_back set) gives
// kKeyPagerMoved.
inline constexpr KeyCode kKeyPagerMoved = 0x201;
struct ShownPage;
KeyCode pager_read_key(const ShownPage& page, int16_t* going_back);
// The last search's matches in the text [start, end) that begin before start + before,
// into marks.
struct PageMarks;
void pager_find_matches(const uint8_t* start, const uint8_t* end, int32_t before, PageMarks* marks);
// The page view's page just drawn from start, covering up to page_end, of a window
// that ends at end: the last search's matches on it are drawn inverted.
void pager_mark_frame_page(const uint8_t* start, const uint8_t* page_end, const uint8_t* end);

// Runs from the page at viewer.position of the document that document_open took,
// until ESC; viewer.position then holds the start of the last page shown.
void page_loop();

// The share of the document before position, in whole percent; 0 for an empty one.
int32_t position_percent(int32_t position, int32_t file_size);
