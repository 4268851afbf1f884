// Display back-ends: how the frame buffer and the keyboard reach a person. One is
// chosen at start-up by HANREAD_VIDEO (sdl, terminal or none).
#pragma once

#include <cstdint>
#include <string>

#include "platform/page_text.h"
#include "platform/text_grid.h"

struct DisplayBackend {
  const char* name;
  // Called once at start-up, before any file is opened. Non-zero (with a message on
  // stderr) when the back-end cannot work here.
  int (*start)();
  // Graphics mode on: open the window, take over the terminal, ... 0 on success.
  int (*enter_graphics)();
  // Back to text mode: close the window, give the terminal back.
  void (*leave_graphics)();
  // Show the 16 KiB frame buffer; called before every key read.
  void (*present)(const uint8_t* frame);
  // Wait for a key; returns its BIOS word. A request to quit (window closed, signal)
  // returns ESC.
  uint16_t (*wait_key)();
  // A line that describes the page on screen (the window title).
  void (*show_status)(const char* status);
  // Whether present reads display_page_text(); the page's text is laid out only for a
  // back-end that does.
  bool reads_page_text = false;
  // The text view's grid: the cells the screen holds now, status row included. Null
  // for a back-end without a screen, whose grid is HANREAD_TEXT_SIZE's.
  TextGridSize (*text_grid_size)() = nullptr;
  // Without waiting: a key pressed, else kNoBiosKey. Null: keys are only waited for.
  uint16_t (*poll_key)() = nullptr;
  // Whether present shows the frame buffer to a person; null for always. A back-end
  // that shows only text gets no frame drawn, unless snapshots are taken of it.
  bool (*shows_frame)() = nullptr;
};

// Two colours, as 0xRRGGBB: from HANREAD_PALETTE=INK,PAPER, else white on black.
struct DisplayPalette {
  uint32_t ink;
  uint32_t paper;
  // Set by HANREAD_PALETTE; without it the text view keeps a terminal's own colours.
  bool chosen = false;
};
extern DisplayPalette display_palette;

// The back-end chosen at start-up.
const DisplayBackend* display_backend();

// Back-ends that may be missing from a build return null.
const DisplayBackend* sdl_display_backend();
const DisplayBackend* terminal_display_backend();
const DisplayBackend* none_display_backend();
// The page of the browser edition.
const DisplayBackend* web_display_backend();
// The back-end's wait for a key. The browser edition calls its page's wait directly:
// the wait unwinds the program's stack, and the build instruments only the callers it
// sees along direct calls, not every function that makes an indirect one.
uint16_t display_wait_key(const DisplayBackend* backend);
// The same for the look for a key without waiting, which in the browser yields now and
// then: kNoBiosKey when there is none.
uint16_t display_poll_key(const DisplayBackend* backend);

// Probe: may the sdl back-end open a window here? (A display is reachable.)
bool sdl_display_reachable();

// Titles and status lines are UTF-8 text, while a document name is whatever bytes the
// file system holds: each byte that does not start a printable UTF-8 character becomes
// '?'.
std::string display_printable_text(const char* text);

// Reports the page on screen to the back-end: document name, the name of the
// document's encoding (null when it goes unnamed) and share read.
// A note, when there is one, follows the share (the size read so far of a document
// that is still arriving).
void display_show_page_status(const char* document_name, const char* encoding_label, int percent,
                              const char* note = nullptr);

// How titles and status lines put their parts together.
inline constexpr const char* kStatusHead = "Hanread \u2014 ";
inline constexpr const char* kStatusSeparator = " \u2014 ";

// The page status in its parts, as display_show_page_status last set them: the name
// may be cut; the share, with the encoding's label before it when there is one, must
// stay.
struct PageStatus {
  std::string name;
  std::string share;
};
const PageStatus& display_page_status();

// The status line of the page on screen in at most `cells` terminal cells: the share
// always shows, and a name too long for the rest loses its beginning to "…". While
// there is a prompt line, that line instead, losing its beginning when too long.
std::string display_fitted_page_status(int cells);

// The extended keymap's prompt line (a search prompt, "Not found", the document's
// facts) as UTF-8, "" for none: a back-end with a status row shows it there in place of
// the page status.
void display_show_prompt_line(const char* utf8);
const std::string& display_prompt_line();

// The text of the page on screen, laid out as its frame, handed over with the frame to
// a back-end that reads page text, when it presents. It stays the caller's and
// must live until the next page. Null before the first page.
void display_show_page_text(const PageTextRows* text);
const PageTextRows* display_page_text();

// The text view's page, laid out for display_text_grid_size(), handed over before the
// back-end presents; it stays the caller's and lives until the next page. Null in the
// page view: present then shows the frame (and display_page_text()) as ever.
void display_show_text_grid(const TextGrid* grid);
const TextGrid* display_text_grid();
// The grid the text view lays the next page out for: the back-end's, else
// HANREAD_TEXT_SIZE's, brought within kSmallestTextGrid and kLargestTextGrid.
TextGridSize display_text_grid_size();

// A back-end whose page can vanish without a quit reaching the page loop (a browser tab
// that is hidden, then closed) saves what a quit would save through this: the driver
// names the procedure while there is something to save, and null once it is saved.
void display_set_save_procedure(void (*save)());
void display_save_now();

// Whether anyone sees the frame of a page: the back-end shows it, or it goes into a
// snapshot. Otherwise the page is laid out but not drawn.
bool display_frame_seen();

// Tests drive the page loop through a back-end of their own.
void display_use_backend(const DisplayBackend* backend);

// Exit statuses of start-up: a setting that cannot be understood, and a back-end
// asked for by name that cannot work here.
inline constexpr int kExitBadSetting = 2;
inline constexpr int kExitDisplayUnavailable = 1;

// Chooses and starts the back-end named by setting (HANREAD_VIDEO; null or empty for
// the default). An unknown name exits with kExitBadSetting; a back-end named
// explicitly that fails to start exits with kExitDisplayUnavailable after its message.
void display_start(const char* setting);

// "INK,PAPER", each six hex digits RRGGBB with an optional '#' or 0x in front.
// False when malformed.
bool display_parse_palette(const char* text, DisplayPalette* palette);
