// The page in a terminal: its text as rows of characters, or its frame as a picture
// (kitty graphics and iTerm2 images as PNG through libpng, sixels or Unicode symbol art
// through libchafa).
#pragma once

#include <chafa.h>

#include <cstdint>
#include <string>

#include "platform/display.h"
#include "platform/page_text.h"
#include "platform/text_grid.h"
#include "platform/settings.h"

// What the terminal understands, first guessed from the environment the way libchafa
// does; the terminal's own answers may correct the guess (terminal_apply_replies).
struct TerminalAbilities {
  TerminalGraphics graphics;  // never kDetect
  bool forced;             // chosen by the user, not detected
  bool pictures_blocked;   // forced pixels given up for text inside tmux or screen
  bool utf8;               // the terminal takes UTF-8 (else symbol art stays ASCII)
  ChafaSymbolTags symbols; // what symbol art is drawn with
  ChafaCanvasMode colours;
  ChafaTermInfo* term_info;  // owned; freed by terminal_release_abilities
};

// environment: the process environment (NULL-terminated). forced: null to detect.
// Without pixel graphics the page is shown as text. Inside tmux or screen, which pass
// no pictures through, a forced kitty, sixel or iTerm2 gives way to text.
void terminal_detect_abilities(char** environment, const TerminalGraphics* forced, TerminalAbilities* abilities);
void terminal_release_abilities(TerminalAbilities* abilities);

// What a terminal answered when asked: whether it answered at all (the Primary Device
// Attributes, which every terminal of the VT100 line sends), sixel among those
// attributes, an OK to a kitty graphics query, and its text area in pixels (0 unknown).
struct TerminalReplies {
  bool answered;
  bool sixel;
  bool kitty;
  int width_pixels;
  int height_pixels;
};

// A detected kind follows the terminal's answers; a forced one stays.
void terminal_apply_replies(const TerminalReplies& replies, TerminalAbilities* abilities);

// Sizes beyond any screen's, from the pty or from the terminal's answers: cells are
// taken up to the first, pixels beyond the second are no report.
inline constexpr int kTerminalMostCells = 4096;
inline constexpr int kTerminalMostPixels = 32768;

// The terminal's size in cells and, when it reports them, pixels per cell (else 0).
struct TerminalSize {
  int columns;
  int rows;
  int cell_width;
  int cell_height;
};

// The room the page's text needs: the cells of its widest line and its lines.
struct TerminalTextShape {
  int columns;
  int lines;
};

// Where one page goes for one terminal size. The last row holds the status line.
struct TerminalLayout {
  TerminalGraphics graphics;  // pixels fall back to text when not even half size fits
  bool too_small;             // nothing readable fits: a message instead
  int needed_columns;         // the size the message asks for
  int needed_rows;
  int left_column;            // 0-based column of the page's left edge
  int line_step;              // text: rows from one line to the next
  int canvas_columns;         // the picture's cells: libchafa's canvas, kitty's placement
  int canvas_rows;
  int cell_width;             // pixels of one canvas cell (pixel modes)
  int cell_height;
  int picture_width;          // pixels the frame is drawn on, in 640 x 400 shape (pixel modes)
  int picture_height;
  int status_row;             // 0-based; -1 when the terminal has a single row
  int columns;                // the terminal's width
};

bool operator==(const TerminalLayout& a, const TerminalLayout& b);

TerminalLayout terminal_plan_layout(const TerminalAbilities& abilities, const TerminalSize& size,
                                    const TerminalTextShape& text);

// Appends what draws the page (clearing the screen first) to out: its text in text
// mode, else its frame.
void terminal_encode_page(const uint8_t* frame, const PageTextRows& text, const TerminalLayout& layout,
                          const TerminalAbilities& abilities, const DisplayPalette& palette, std::string* out);

// Appends what turns the text view's page on screen, shown (null when the screen holds
// none of it), into grid: rows of UTF-8 from the top-left corner in the terminal's own
// colours (the palette's when one is chosen), inverted units in reverse video. Only the
// rows that changed are written, unless the grid's size did.
void terminal_encode_grid(const TextGrid& grid, const TextGrid* shown, const TerminalAbilities& abilities,
                          const DisplayPalette& palette, std::string* out);

// What removes the page's kitty image from the terminal, data and all.
inline constexpr const char* kTerminalKittyDelete = "\033_Ga=d,d=I,i=1,q=2\033\\";

// Appends the status line on the last row, cut to the terminal's width. Bytes that are
// not printable (the EUC-KR of a document name, control codes) show as '?'; without
// UTF-8 so does every non-ASCII character.
void terminal_encode_status(const char* status, const TerminalLayout& layout, const TerminalAbilities& abilities,
                            const DisplayPalette& palette, std::string* out);

// Appends what moves the cursor to the 0-based row and column.
void terminal_cursor_to(int row, int column, std::string* out);

// The parts of a colour 0xRRGGBB.
inline uint8_t red(uint32_t colour) { return static_cast<uint8_t>(colour >> 16); }
inline uint8_t green(uint32_t colour) { return static_cast<uint8_t>(colour >> 8); }
inline uint8_t blue(uint32_t colour) { return static_cast<uint8_t>(colour); }

// The shape of a frame on screen: 640 x 200 with pixels twice as tall as wide.
inline constexpr int kFrameWidth = 640;
inline constexpr int kFrameHeight = 200;
inline constexpr int kFrameShapeHeight = 400;
