/*
 * Checks how a palette setting is parsed and how the page status line is built and shortened. The
 * status tests call display_show_page_status, then look at the text either through a recording
 * backend or through display_fitted_page_status, which works from the page shown last. A test that
 * installs a recorder must remove it before returning, because the recorder is a local variable.
 */
#include "platform/display.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <string>

namespace {

struct PaletteCase {
  const char* text;
  bool valid;
  uint32_t ink;
  uint32_t paper;
};

// Each colour is six hex digits, bare or after "#" or "0x", and exactly one comma parts the two.
// Five or seven digits, a missing half or a third colour make the whole text invalid.
const PaletteCase kPalettes[] = {
    {"FFFFFF,000000", true, 0xFFFFFF, 0x000000},
    {"#33ff66,#001100", true, 0x33FF66, 0x001100},
    {"0xFFB000,0x1A1A1A", true, 0xFFB000, 0x1A1A1A},
    {"ffffff", false, 0, 0},
    {"ffffff,", false, 0, 0},
    {",000000", false, 0, 0},
    {"fffff,000000", false, 0, 0},
    {"fffffff,000000", false, 0, 0},
    {"gggggg,000000", false, 0, 0},
    {"ffffff,000000,123456", false, 0, 0},
    {"white,black", false, 0, 0},
    {"", false, 0, 0},
};

TEST(DisplayPalette, ParsesInkAndPaper) {
  for (const PaletteCase& c : kPalettes) {
    // Start values that no valid row contains, so a refused text that still wrote to ink would be
    // noticed.
    DisplayPalette palette = {1, 2};
    EXPECT_EQ(display_parse_palette(c.text, &palette), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(palette.ink, c.ink) << c.text;
      EXPECT_EQ(palette.paper, c.paper) << c.text;
    } else {
      EXPECT_EQ(palette.ink, 1u) << c.text;  // left alone
    }
  }
}

std::string last_status;
void record_status(const char* status) { last_status = status; }

TEST(DisplayStatus, NamesTheDocumentAndTheShareRead) {
  // Copying the backend that shows nothing fills every entry, and only the status function is then
  // replaced.
  DisplayBackend recorder = *none_display_backend();
  recorder.show_status = record_status;
  display_use_backend(&recorder);
  display_show_page_status("/DOCS/\xED\x95\x9C.TXT", nullptr, 42);
  EXPECT_EQ(last_status, "Hanread \xE2\x80\x94 /DOCS/\xED\x95\x9C.TXT \xE2\x80\x94 42%");
  display_show_page_status("NOVEL.TXT", "UTF-8", 42);
  EXPECT_EQ(last_status, "Hanread \xE2\x80\x94 NOVEL.TXT \xE2\x80\x94 UTF-8 \xE2\x80\x94 42%");
  display_use_backend(nullptr);
  EXPECT_EQ(display_backend(), none_display_backend());
}

// Names in EUC-KR or with control bytes would make an invalid or garbled title.
TEST(DisplayStatus, ShowsBytesThatAreNotPrintableUtf8AsQuestionMarks) {
  DisplayBackend recorder = *none_display_backend();
  recorder.show_status = record_status;
  display_use_backend(&recorder);
  // Each refused byte gives its own question mark: the two bytes of the cut sequence become two
  // marks, while the complete three-byte character before \xFF stays as it is.
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"\xB0\xA1.TXT", "??.TXT"},          // EUC-KR
      {"A\x1B[2JB", "A?[2JB"},              // a control byte
      {"\xED\x95", "??"},                  // a cut UTF-8 sequence
      {"\xEA\xB0\x80\xFF", "\xEA\xB0\x80?"},  // UTF-8, then a stray byte
  };
  for (const auto& c : cases) {
    display_show_page_status(c.name, nullptr, 7);
    EXPECT_EQ(last_status, std::string("Hanread \xE2\x80\x94 ") + c.shown + " \xE2\x80\x94 7%") << c.name;
  }
  display_use_backend(nullptr);
}

struct FitCase {
  const char* name;
  int cells;
  const char* shown;
};

// The share always shows; a long name loses its beginning first, then the program's
// name goes, and in the end the share stands alone.
TEST(DisplayStatus, FitsItsCellsKeepingTheShare) {
  // The name takes 45 cells, "Hanread" with its dash 10 and the share with its dash 6, so 61 in
  // all. At 40 cells 24 remain for the name: the ellipsis and its last 23 characters.
  display_show_page_status("/HOME/USER/BOOKS/CHAPTER-ONE-NOTES-B/BOOK.TXT", nullptr, 42);
  const FitCase cases[] = {
      {"Whole", 80, "Hanread \u2014 /HOME/USER/BOOKS/CHAPTER-ONE-NOTES-B/BOOK.TXT \u2014 42%"},
      {"NameCutFromTheLeft", 40, "Hanread \u2014 \u2026ER-ONE-NOTES-B/BOOK.TXT \u2014 42%"},
      {"WithoutTheProgram", 16, "\u2026/BOOK.TXT \u2014 42%"},
      {"ShareAlone", 5, "42%"},
  };
  for (const FitCase& c : cases) {
    const std::string shown = display_fitted_page_status(c.cells);
    EXPECT_EQ(shown, c.shown) << c.name;
    // g_utf8_strlen counts characters, which equals cells here because no wide character occurs in
    // these names.
    EXPECT_LE(static_cast<int>(g_utf8_strlen(shown.c_str(), -1)), c.cells) << c.name;
  }
}

// A wide character counts two cells and is never split.
TEST(DisplayStatus, CutsANameOfWideCharactersByTheirCells) {
  display_show_page_status("\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80.TXT", nullptr, 7);
  // Program and share take 15 of the 23 cells, leaving 8. The ellipsis, one wide character and
  // ".TXT" use 7; a second wide character would need 9, so one cell stays empty.
  EXPECT_EQ(display_fitted_page_status(23), "Hanread \u2014 \u2026\xea\xb0\x80.TXT \u2014 7%");
}

// The encoding's label stays with the share.
TEST(DisplayStatus, KeepsTheEncodingWithTheShare) {
  display_show_page_status("/HOME/USER/BOOKS/CHAPTER-ONE-NOTES-B/BOOK.TXT", "UTF-8", 42);
  EXPECT_EQ(display_fitted_page_status(40), "Hanread \u2014 \u2026OTES-B/BOOK.TXT \u2014 UTF-8 \u2014 42%");
  // The label, dash and share take 11 cells, so neither name nor program fits in 12.
  EXPECT_EQ(display_fitted_page_status(12), "UTF-8 \u2014 42%");
}

}  // namespace
