// The frame buffer as a picture in a terminal, encoded by libchafa: kitty graphics,
// sixels or Unicode symbol art.
#pragma once

#include <chafa.h>

#include <cstdint>
#include <string>

#include "platform/display.h"
#include "platform/terminal/terminal_graphics.h"

// What the terminal understands, found from the environment the way libchafa does.
struct TerminalAbilities {
  TerminalGraphics graphics;
  bool forced;             // chosen by the user, not detected
  bool utf8;               // the terminal takes UTF-8 (else symbol art stays ASCII)
  ChafaSymbolTags symbols; // what symbol art is drawn with
  ChafaCanvasMode colours;
  ChafaTermInfo* term_info;  // owned; freed by terminal_release_abilities
};

// environment: the process environment (NULL-terminated). forced: null to detect.
void terminal_detect_abilities(char** environment, const TerminalGraphics* forced, TerminalAbilities* abilities);
void terminal_release_abilities(TerminalAbilities* abilities);

// The terminal's size in cells and, when it reports them, pixels per cell (else 0).
struct TerminalSize {
  int columns;
  int rows;
  int cell_width;
  int cell_height;
};

// Where one frame goes for one terminal size. The last row holds the status line.
struct TerminalLayout {
  TerminalGraphics graphics;  // pixels fall back to symbols when they do not fit
  bool too_small;             // no readable picture fits: a message instead
  int left_column;            // 0-based column of the picture's left edge
  int canvas_columns;         // the libchafa canvas, in its cells
  int canvas_rows;
  int cell_width;             // pixels of one canvas cell (pixel modes)
  int cell_height;
  int scale;                  // whole-number enlargement of the 640 x 400 shape (pixel modes)
  int status_row;             // 0-based; -1 when the terminal has a single row
  int columns;                // the terminal's width
};

bool operator==(const TerminalLayout& a, const TerminalLayout& b);

TerminalLayout terminal_plan_layout(const TerminalAbilities& abilities, const TerminalSize& size);

// Appends what draws the frame (clearing the screen first) to out.
void terminal_encode_frame(const uint8_t* frame, const TerminalLayout& layout, const TerminalAbilities& abilities,
                           const DisplayPalette& palette, std::string* out);

// Appends the status line on the last row, cut to the terminal's width. Bytes that are
// not printable (the EUC-KR of a document name, control codes) show as '?'; without
// UTF-8 so does every non-ASCII character.
void terminal_encode_status(const char* status, const TerminalLayout& layout, const TerminalAbilities& abilities,
                            const DisplayPalette& palette, std::string* out);

// The shape of a frame on screen: 640 x 200 with pixels twice as tall as wide.
inline constexpr int kFrameWidth = 640;
inline constexpr int kFrameHeight = 200;
inline constexpr int kFrameShapeHeight = 400;
