#include "platform/terminal/terminal_picture.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <glib.h>
#include <strings.h>
#include <string_view>
#include <vector>

#include "platform/frame_buffer.h"
#include "platform/picture_module.h"
#include "support/printable_ascii.h"

namespace {

// Cells of an unknown size are taken as a common 8 x 16 font.
constexpr int kDefaultCellWidth = 8;
constexpr int kDefaultCellHeight = 16;
// A sixel band is six pixels tall; the canvas is cut in cells of that height.
constexpr int kSixelCellWidth = 8;
constexpr int kSixelCellHeight = 6;
// Hangul of the double-size build turns illegible in symbol art narrower than this.
constexpr int kMinimumColumns = 90;
// Pixel pictures smaller than half the frame's shape are not worth it: text instead.
constexpr int kSmallestPictureWidth = kFrameWidth / 2;
// Pictures grow no larger than a 4K screen's width (37 MB of pixels), and symbol art no
// wider than a cell for each frame pixel, whatever room a terminal claims.
constexpr int kLargestPictureWidth = 6 * kFrameWidth;
constexpr int kMostSymbolColumns = kFrameWidth;
// Text lines are spread out like the frame's when there is room for it.
constexpr int kSpreadLineStep = 2;
// Kitty payloads travel in chunks of at most this many base64 bytes.
constexpr std::size_t kKittyChunk = 4096;
constexpr uint8_t kWideCells = 2;
// The digits of an int, and the most bytes one unit of text is sent as, its cells'
// blanks aside: a turn of reverse video, its UTF-8 bytes and a move to a column.
constexpr int kMostNumberDigits = 11;
constexpr std::size_t kMostUnitBytes = 6 + 6 + 3 + kMostNumberDigits;

// Block elements with sextants draw Hangul at 120 x 40 most legibly: sharper than
// quadrants alone, without the gaps between braille dots.
constexpr ChafaSymbolTags kUnicodeSymbols =
    static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_BLOCK |
                                 CHAFA_SYMBOL_TAG_SEXTANT);
// The Linux console's fonts hold the half blocks but not the rest.
constexpr ChafaSymbolTags kConsoleSymbols =
    static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_HALF);
constexpr ChafaSymbolTags kAsciiSymbols = CHAFA_SYMBOL_TAG_ASCII;


const char* environment_value(char** environment, const char* name) {
  const std::size_t length = std::strlen(name);
  for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') return *entry + length + 1;
  }
  return nullptr;
}

// The locale that decides the character set: LC_ALL, LC_CTYPE, then LANG.
bool locale_is_utf8(char** environment) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = environment_value(environment, name);
    if (value == nullptr || value[0] == '\0') continue;
    return strcasestr(value, "utf-8") != nullptr || strcasestr(value, "utf8") != nullptr;
  }
  return false;
}

ChafaCanvasMode detect_colours(ChafaTermInfo* info) {
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) return CHAFA_CANVAS_MODE_TRUECOLOR;
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)) return CHAFA_CANVAS_MODE_INDEXED_256;
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_16)) return CHAFA_CANVAS_MODE_INDEXED_16;
  return CHAFA_CANVAS_MODE_FGBG;
}

TerminalGraphics detect_graphics(ChafaTermInfo* info) {
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) return TerminalGraphics::kKitty;
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) return TerminalGraphics::kSixel;
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)) return TerminalGraphics::kIterm2;
  return TerminalGraphics::kText;
}

bool is_pixel_graphics(TerminalGraphics graphics) {
  return graphics == TerminalGraphics::kSixel || graphics == TerminalGraphics::kKitty ||
         graphics == TerminalGraphics::kIterm2;
}

// Kitty and iTerm2 take the frame as a PNG and stretch it over cells of their own.
bool takes_png(TerminalGraphics graphics) {
  return graphics == TerminalGraphics::kKitty || graphics == TerminalGraphics::kIterm2;
}

// tmux and screen keep pictures from the terminal behind them.
bool inside_multiplexer(char** environment) {
  const char* tmux = environment_value(environment, "TMUX");
  const char* term = environment_value(environment, "TERM");
  return (tmux != nullptr && tmux[0] != '\0') ||
         (term != nullptr && (std::strncmp(term, "tmux", 4) == 0 || std::strncmp(term, "screen", 6) == 0));
}

// A forced protocol needs its sequences even where the terminal database lacks them:
// borrow them from a terminal known to speak it.
void add_sequences_of(TerminalGraphics graphics, ChafaTermInfo* info) {
  if (!is_pixel_graphics(graphics)) return;
  char sixel_term[] = "TERM=mlterm";
  char kitty_term[] = "TERM=xterm-kitty";
  char iterm2_program[] = "TERM_PROGRAM=iTerm.app";
  char* donor = graphics == TerminalGraphics::kKitty    ? kitty_term
                : graphics == TerminalGraphics::kIterm2 ? iterm2_program
                                                        : sixel_term;
  char* donor_environment[] = {donor, nullptr};
  ChafaTermInfo* donor_info = chafa_term_db_detect(chafa_term_db_get_default(), donor_environment);
  chafa_term_info_supplement(info, donor_info);
  chafa_term_info_unref(donor_info);
}

// The frame's shape in cells of a given shape: as wide as the terminal, or as tall as
// its picture rows allow.
TerminalLayout symbol_layout(const TerminalSize& size, int picture_rows) {
  TerminalLayout layout{};
  layout.graphics = TerminalGraphics::kSymbols;
  // Width over height of one cell on screen.
  const double cell_shape = size.cell_width > 0 && size.cell_height > 0
                                ? static_cast<double>(size.cell_width) / size.cell_height
                                : static_cast<double>(kDefaultCellWidth) / kDefaultCellHeight;
  const double frame_shape = static_cast<double>(kFrameWidth) / kFrameShapeHeight;
  const int most_columns = std::min(size.columns, kMostSymbolColumns);
  int columns = most_columns;
  int rows = static_cast<int>(columns * cell_shape / frame_shape + 0.5);
  if (rows > picture_rows) {
    rows = picture_rows;
    columns = std::min(most_columns, static_cast<int>(rows * frame_shape / cell_shape + 0.5));
  }
  layout.canvas_columns = columns;
  layout.canvas_rows = rows;
  layout.left_column = (size.columns - columns) / 2;
  layout.too_small = columns < kMinimumColumns;
  layout.needed_columns = kMinimumColumns;
  // The picture's rows at the smallest width, and the status line.
  layout.needed_rows = static_cast<int>(std::ceil(kMinimumColumns * (static_cast<double>(kDefaultCellWidth) /
                                                                     kDefaultCellHeight) / frame_shape)) + 1;
  return layout;
}

// One row a line, spread out when the terminal has the rows for it, centred across.
TerminalLayout text_layout(const TerminalSize& size, int picture_rows, const TerminalTextShape& text) {
  TerminalLayout layout{};
  layout.graphics = TerminalGraphics::kText;
  layout.needed_columns = text.columns;
  layout.needed_rows = text.lines + 1;
  layout.too_small = size.columns < text.columns || picture_rows < text.lines;
  layout.left_column = std::max(0, (size.columns - text.columns) / 2);
  layout.line_step = picture_rows >= kSpreadLineStep * text.lines ? kSpreadLineStep : 1;
  return layout;
}

int round_up(int value, int step) { return (value + step - 1) / step * step; }

// The largest picture of the frame's shape that fits the terminal's pixels above the
// status row. Sixels, which the program draws itself, are enlarged by whole numbers
// so that every frame pixel stays sharp; kitty and iTerm2 scale the frame on the
// terminal's side.
// False when not even half the frame's shape fits.
bool pixel_layout(TerminalGraphics graphics, const TerminalSize& size, int picture_rows, TerminalLayout* layout) {
  const int cell_width = size.cell_width > 0 ? size.cell_width : kDefaultCellWidth;
  const int cell_height = size.cell_height > 0 ? size.cell_height : kDefaultCellHeight;
  const int room_width = std::min(size.columns * cell_width, kTerminalMostPixels);
  const int room_height = std::min(picture_rows * cell_height, kTerminalMostPixels);
  int width = std::min({room_width, room_height * kFrameWidth / kFrameShapeHeight, kLargestPictureWidth});
  if (width < kSmallestPictureWidth) return false;
  if (graphics == TerminalGraphics::kSixel && width >= kFrameWidth) width = width / kFrameWidth * kFrameWidth;
  *layout = TerminalLayout{};
  layout->graphics = graphics;
  if (graphics == TerminalGraphics::kSixel) {
    layout->cell_width = kSixelCellWidth;
    layout->cell_height = kSixelCellHeight;
    layout->picture_width = width;
    layout->picture_height = width * kFrameShapeHeight / kFrameWidth;
    layout->canvas_columns = round_up(layout->picture_width, kSixelCellWidth) / kSixelCellWidth;
    layout->canvas_rows = round_up(layout->picture_height, kSixelCellHeight) / kSixelCellHeight;
  } else {
    // Kitty and iTerm2 stretch the image over whole cells of the terminal's own.
    layout->cell_width = cell_width;
    layout->cell_height = cell_height;
    layout->canvas_columns = width / cell_width;
    layout->canvas_rows = width * kFrameShapeHeight / kFrameWidth / cell_height;
    layout->picture_width = layout->canvas_columns * cell_width;
    layout->picture_height = layout->canvas_rows * cell_height;
  }
  const int columns_covered = round_up(layout->picture_width, cell_width) / cell_width;
  layout->left_column = std::max(0, (size.columns - columns_covered) / 2);
  return true;
}

int colour_distance(uint32_t a, uint32_t b) {
  int sum = 0;
  for (int shift : {16, 8, 0}) {
    const int difference = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
    sum += difference * difference;
  }
  return sum;
}

// The nearest of xterm's 256 colours: the 6 x 6 x 6 cube from 16, the grey ramp from 232.
uint8_t nearest_256_pen(uint32_t colour) {
  constexpr int kCubeLevels[] = {0, 95, 135, 175, 215, 255};
  constexpr int kCubeStart = 16;
  constexpr int kGreyStart = 232;
  constexpr int kGreys = 24;
  int cube_index = 0;
  uint32_t cube_colour = 0;
  for (int shift : {16, 8, 0}) {
    const int value = static_cast<int>(colour >> shift & 0xFF);
    int level = 0;
    for (int i = 1; i < 6; ++i) {
      if (std::abs(kCubeLevels[i] - value) < std::abs(kCubeLevels[level] - value)) level = i;
    }
    cube_index = cube_index * 6 + level;
    cube_colour = cube_colour << 8 | static_cast<uint32_t>(kCubeLevels[level]);
  }
  const int average = (red(colour) + green(colour) + blue(colour)) / 3;
  const int grey = std::clamp((average - 8 + 5) / 10, 0, kGreys - 1);
  const uint32_t grey_value = static_cast<uint32_t>(8 + 10 * grey);
  const uint32_t grey_colour = grey_value << 16 | grey_value << 8 | grey_value;
  return static_cast<uint8_t>(colour_distance(colour, grey_colour) < colour_distance(colour, cube_colour)
                                  ? kGreyStart + grey
                                  : kCubeStart + cube_index);
}

uint8_t nearest_16_pen(uint32_t colour) {
  constexpr uint32_t kPens[] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
                                0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  uint8_t best = 0;
  for (uint8_t pen = 1; pen < 16; ++pen) {
    if (colour_distance(colour, kPens[pen]) < colour_distance(colour, kPens[best])) best = pen;
  }
  return best;
}

// What sets ink and paper as the terminal's colours, as near as it has them; empty on a
// terminal without colours, and in the text view, which keeps the terminal's own
// colours unless a palette is chosen.
std::string palette_colours(const TerminalAbilities& abilities, const DisplayPalette& palette) {
  if (settings.view == ViewKind::kText && !palette.chosen) return "";
  gchar sequence[CHAFA_TERM_SEQ_LENGTH_MAX];
  gchar* end = sequence;
  const uint32_t ink = palette.ink;
  const uint32_t paper = palette.paper;
  switch (abilities.colours) {
    case CHAFA_CANVAS_MODE_TRUECOLOR:
      end = chafa_term_info_emit_set_color_fgbg_direct(abilities.term_info, sequence, red(ink), green(ink), blue(ink),
                                                       red(paper), green(paper), blue(paper));
      break;
    case CHAFA_CANVAS_MODE_INDEXED_256:
      end = chafa_term_info_emit_set_color_fgbg_256(abilities.term_info, sequence, nearest_256_pen(ink),
                                                    nearest_256_pen(paper));
      break;
    case CHAFA_CANVAS_MODE_INDEXED_16:
      end = chafa_term_info_emit_set_color_fgbg_16(abilities.term_info, sequence, nearest_16_pen(ink),
                                                   nearest_16_pen(paper));
      break;
    default: break;
  }
  return std::string(sequence, end);
}


// Short lines, so that most of it shows even in a sliver of a terminal.
void append_too_small_message(const TerminalLayout& layout, std::string* out) {
  const std::string lines[] = {"Terminal too small", "for a page.", "Please enlarge it",
                               "to " + std::to_string(layout.needed_columns) + " x " +
                                   std::to_string(layout.needed_rows) + " or more."};
  // A terminal of a single row has no status line, and room for one line of this.
  const int rows = std::max(layout.status_row, 1);
  int row = 0;
  for (const std::string& line : lines) {
    if (row >= rows) break;
    terminal_cursor_to(row++, 0, out);
    out->append(line, 0, static_cast<std::size_t>(layout.columns));
  }
}

constexpr std::string_view kReverseVideoOn = "\033[7m";
constexpr std::string_view kReverseVideoOff = "\033[27m";

// How a character is sent to the terminal, as GLib's tables tell: kept for each
// character met, so that the units of a page cost a lookup rather than a search of
// those tables each. A character's slot is its low bits; one that shares it with
// another is worked out again when it comes back.
struct CharacterForm {
  uint32_t character;  // whose form this is; 0, which is never looked up, for none
  uint8_t length;      // its UTF-8 bytes; 0 when it is not printable
  uint8_t drawn;       // the cells terminals draw it in
  bool ambiguous;      // East Asian terminals draw it wide, others narrow
  char bytes[6];       // g_unichar_to_utf8 writes at most six
};
constexpr uint32_t kCharacterForms = 4096;  // a power of two
CharacterForm character_forms[kCharacterForms];

const CharacterForm& character_form(uint32_t character) {
  CharacterForm& form = character_forms[character & (kCharacterForms - 1)];
  if (form.character == character) return form;
  form = CharacterForm{character, 0, 1, false, {}};
  if (g_unichar_isprint(character)) {
    form.length = static_cast<uint8_t>(g_unichar_to_utf8(character, form.bytes));
    form.drawn = g_unichar_iswide(character) ? kWideCells : 1;
    form.ambiguous = form.drawn == 1 && g_unichar_iswide_cjk(character);
  }
  return form;
}

char* put_bytes(std::string_view bytes, char* p) { return std::copy(bytes.begin(), bytes.end(), p); }

char* put_number(int value, char* p) { return std::to_chars(p, p + kMostNumberDigits, value).ptr; }

char* put_column_move(int column, char* p) {
  p = put_bytes("\033[", p);
  p = put_number(column + 1, p);
  *p++ = 'G';
  return p;
}

char* put_blanks(int cells, char fill, char* p) { return std::fill_n(p, std::max(cells, 0), fill); }

// One unit in exactly its cells. A character that East Asian terminals draw wide and
// others narrow is followed by a move to next_column, so the next unit starts at its
// cell either way.
char* put_text_unit(const PageTextUnit& unit, bool utf8, int next_column, char* p) {
  const uint32_t character = unit.character;
  if (is_printable_ascii(character)) {
    *p++ = static_cast<char>(character);
    return put_blanks(unit.cells - 1, ' ', p);
  }
  const CharacterForm* form = character != 0 ? &character_form(character) : nullptr;
  if (form == nullptr || form->length == 0) return put_blanks(unit.cells, ' ', p);
  if (!utf8) return put_blanks(unit.cells, '?', p);
  p = std::copy(form->bytes, form->bytes + form->length, p);
  if (form->ambiguous) return put_column_move(next_column, p);
  return put_blanks(unit.cells - form->drawn, ' ', p);
}

bool same_row(const TextGridRow& a, const TextGridRow& b) {
  if (a.count != b.count) return false;
  for (int i = 0; i < a.count; ++i) {
    const PageTextUnit& x = a.units[i];
    const PageTextUnit& y = b.units[i];
    if (x.character != y.character || x.cells != y.cells || x.inverted != y.inverted) return false;
  }
  return true;
}

// A run of units from column on, inverted ones in reverse video, written into room made
// for the most the run can take and cut back to what it took.
void append_units(const PageTextUnit* units, int count, bool utf8, int column, std::string* out) {
  std::size_t room = kReverseVideoOff.size();
  for (int i = 0; i < count; ++i) room += kMostUnitBytes + units[i].cells;
  const std::size_t start = out->size();
  out->resize(start + room);
  char* p = out->data() + start;
  bool inverted = false;
  for (int i = 0; i < count; ++i) {
    const PageTextUnit& unit = units[i];
    if (unit.inverted != inverted) {
      p = put_bytes(unit.inverted ? kReverseVideoOn : kReverseVideoOff, p);
      inverted = unit.inverted;
    }
    column += unit.cells;
    p = put_text_unit(unit, utf8, column, p);
  }
  if (inverted) p = put_bytes(kReverseVideoOff, p);
  out->resize(static_cast<std::size_t>(p - out->data()));
}

// One row of the text view from its left edge.
void append_grid_row(const TextGridRow& row, bool utf8, std::string* out) { append_units(row.units, row.count, utf8, 0, out); }

// Each line as one run of characters on its own row, so that copying it gives the text.
void append_page_text(const PageTextRows& text, const TerminalLayout& layout, bool utf8, std::string* out) {
  for (int line = 0; line < text.line_count; ++line) {
    const PageTextLine& units = text.lines[line];
    if (units.count == 0) continue;
    terminal_cursor_to(line * layout.line_step, layout.left_column, out);
    append_units(units.units, units.count, utf8, layout.left_column, out);
  }
}

// The PNG in base64 chunks, placed on the layout's cells from the cursor, which stays.
void append_kitty_image(const std::string& encoded, const TerminalLayout& layout, std::string* out) {
  for (std::size_t at = 0; at < encoded.size(); at += kKittyChunk) {
    const bool last = at + kKittyChunk >= encoded.size();
    *out += "\033_G";
    if (at == 0) {
      *out += "a=T,f=100,i=1,q=2,C=1,c=" + std::to_string(layout.canvas_columns) +
              ",r=" + std::to_string(layout.canvas_rows) + ",";
    }
    *out += last ? "m=0;" : "m=1;";
    out->append(encoded, at, kKittyChunk);
    *out += "\033\\";
  }
}

// The PNG as one inline file, stretched over the layout's cells from the cursor.
void append_iterm2_image(const std::string& encoded, std::size_t png_bytes, const TerminalLayout& layout,
                         std::string* out) {
  *out += "\033]1337;File=inline=1;size=" + std::to_string(png_bytes) +
          ";width=" + std::to_string(layout.canvas_columns) + ";height=" + std::to_string(layout.canvas_rows) +
          ";preserveAspectRatio=0:";
  *out += encoded;
  *out += '\a';
}

// The frame as a PNG in base64, in the picture's place, as kitty or iTerm2 take it.
void append_png_picture(const uint8_t* frame, const TerminalLayout& layout, const DisplayPalette& palette,
                        std::string* out) {
  static std::vector<uint8_t> png;
  const PictureModule* pictures = picture_module();
  if (pictures == nullptr || !pictures->frame_to_png(frame, palette, &png)) return;
  gchar* base64 = g_base64_encode(png.data(), png.size());
  const std::string encoded(base64);
  g_free(base64);
  terminal_cursor_to(0, layout.left_column, out);
  if (layout.graphics == TerminalGraphics::kKitty) {
    append_kitty_image(encoded, layout, out);
  } else {
    append_iterm2_image(encoded, png.size(), layout, out);
  }
}

}  // namespace

void terminal_cursor_to(int row, int column, std::string* out) {
  char bytes[2 * kMostNumberDigits + 4];
  char* p = put_bytes("\033[", bytes);
  p = put_number(row + 1, p);
  *p++ = ';';
  p = put_number(column + 1, p);
  *p++ = 'H';
  out->append(bytes, p);
}

void terminal_detect_abilities(char** environment, const TerminalGraphics* forced, TerminalAbilities* abilities) {
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), environment);
  abilities->forced = forced != nullptr;
  abilities->pictures_blocked = false;
  abilities->graphics = forced != nullptr ? *forced : detect_graphics(info);
  if (is_pixel_graphics(abilities->graphics) && inside_multiplexer(environment)) {
    abilities->pictures_blocked = abilities->forced;
    abilities->graphics = TerminalGraphics::kText;
  }
  if (forced != nullptr) add_sequences_of(*forced, info);
  abilities->utf8 = locale_is_utf8(environment);
  const char* term = environment_value(environment, "TERM");
  const bool linux_console = term != nullptr && std::strcmp(term, "linux") == 0;
  abilities->symbols = !abilities->utf8 ? kAsciiSymbols : linux_console ? kConsoleSymbols : kUnicodeSymbols;
  abilities->colours = detect_colours(info);
  abilities->term_info = info;
}

void terminal_release_abilities(TerminalAbilities* abilities) {
  if (abilities->term_info != nullptr) chafa_term_info_unref(abilities->term_info);
  abilities->term_info = nullptr;
}

bool operator==(const TerminalLayout& a, const TerminalLayout& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void terminal_apply_replies(const TerminalReplies& replies, TerminalAbilities* abilities) {
  // No query tells iTerm2's images; its own answers would only show sixels or nothing.
  if (abilities->forced || !replies.answered || abilities->graphics == TerminalGraphics::kIterm2) return;
  abilities->graphics = replies.kitty ? TerminalGraphics::kKitty
                        : replies.sixel ? TerminalGraphics::kSixel
                                        : TerminalGraphics::kText;
  add_sequences_of(abilities->graphics, abilities->term_info);
}

TerminalLayout terminal_plan_layout(const TerminalAbilities& abilities, const TerminalSize& size,
                                    const TerminalTextShape& text) {
  const int status_row = size.rows > 1 ? size.rows - 1 : -1;
  const int picture_rows = std::max(size.rows - 1, 1);
  TerminalLayout layout{};
  // Without the pictures' module every page is text.
  const bool pictures = abilities.graphics != TerminalGraphics::kText && picture_module() != nullptr;
  const bool pixels_fit = pictures && is_pixel_graphics(abilities.graphics) &&
                          pixel_layout(abilities.graphics, size, picture_rows, &layout);
  if (!pixels_fit) {
    layout = pictures && abilities.graphics == TerminalGraphics::kSymbols ? symbol_layout(size, picture_rows)
                                                                          : text_layout(size, picture_rows, text);
  }
  layout.status_row = status_row;
  layout.columns = size.columns;
  return layout;
}

void terminal_encode_page(const uint8_t* frame, const PageTextRows& text, const TerminalLayout& layout,
                          const TerminalAbilities& abilities, const DisplayPalette& palette, std::string* out) {
  if (layout.graphics == TerminalGraphics::kKitty) *out += kTerminalKittyDelete;
  const std::string colours = palette_colours(abilities, palette);
  // Cleared in paper colour, margins included.
  *out += "\033[0m" + colours + "\033[H\033[2J";
  if (layout.too_small) {
    append_too_small_message(layout, out);
  } else if (layout.graphics == TerminalGraphics::kText) {
    append_page_text(text, layout, abilities.utf8, out);
  } else if (takes_png(layout.graphics)) {
    append_png_picture(frame, layout, palette, out);
  } else {
    const PictureModule* pictures = picture_module();
    if (pictures != nullptr) pictures->canvas_picture(frame, layout, abilities, palette, colours, out);
  }
  *out += "\033[0m";
}

void terminal_encode_grid(const TextGrid& grid, const TextGrid* shown, const TerminalAbilities& abilities,
                          const DisplayPalette& palette, std::string* out) {
  const bool whole =
      shown == nullptr || shown->size.columns != grid.size.columns || shown->size.rows != grid.size.rows;
  *out += "\033[0m" + palette_colours(abilities, palette);
  if (whole) *out += "\033[H\033[2J";
  for (int line = 0; line < grid.line_count; ++line) {
    if (!whole && same_row(grid.lines[line], shown->lines[line])) continue;
    terminal_cursor_to(line, 0, out);
    // Erased before it is written: erasing after a row's last cell would take that cell.
    if (!whole) *out += "\033[2K";
    append_grid_row(grid.lines[line], abilities.utf8, out);
  }
  *out += "\033[0m";
}

void terminal_encode_status(const char* status, const TerminalLayout& layout, const TerminalAbilities& abilities,
                            const DisplayPalette& palette, std::string* out) {
  if (layout.status_row < 0) return;
  const bool utf8 = abilities.utf8;
  terminal_cursor_to(layout.status_row, 0, out);
  // Paper on ink, a bar under the page.
  *out += "\033[0m" + palette_colours(abilities, palette) + "\033[7m";
  // The last cell stays free: writing it could scroll some terminals.
  const int room = layout.columns - 1;
  int used = 0;
  const std::string printable = display_printable_text(status);
  // A terminal without UTF-8 gets '?' for everything beyond ASCII.
  for (const char* text = printable.c_str(); *text != '\0';) {
    const gunichar character = g_utf8_get_char(text);
    const char* next = g_utf8_next_char(text);
    const bool shown = utf8 || character < 0x80;
    const int width = shown && character >= 0x80 ? character_form(character).drawn : 1;
    if (used + width > room) break;
    if (shown) {
      out->append(text, static_cast<std::size_t>(next - text));
    } else {
      *out += '?';
    }
    used += width;
    text = next;
  }
  out->append(static_cast<std::size_t>(std::max(room - used, 0)), ' ');
  *out += "\033[0m";
}
