// The programs without their fonts, or with damaged ones, run headless; and the glyph
// settings with the built fonts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/build_variant.h"
#include "tests/common/cga_pixel.h"
#include "tests/common/program_run.h"
#include "text/layout.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Each test prepares a directory with the program, a document and sometimes spoilt fonts, runs the
// program, and judges it by exit status, output, bookmark file and CGA snapshots. ProgramFonts
// holds one directory per test, so a test alters the fonts there first and then calls run().
// GlyphSettingsRun::run makes a new directory on each call, so a baseline run and a changed run
// start alike and can be compared. The pixels allowed to differ are computed from kGlyphLine, the
// same text the document repeats: line_cells finds the cells, and cell_boxes, inside and ink_in
// turn them into screen areas.
class ProgramFonts : public ::testing::Test {
 protected:
  void SetUp() override { hanread_test::write_file(dir.path + "/doc.txt", "AB \xB0\xA1\xCA\xA1\n"); }
  hanread_test::RunResult run() {
    // The scripted keys hold just esc, so the run shows the first page and leaves without waiting
    // for input.
    return hanread_test::run_program(dir.program_path(), {.args = {"doc.txt"},
                                                          .env = {{"HANREAD_KEYS", "esc"}},
                                                          .working_dir = dir.path});
  }
  hanread_test::ProgramDir dir{build_variant::kProgramName};
};

TEST_F(ProgramFonts, MissingSingleByteFontEndsWithAMessageNamingIt) {
  std::remove((dir.path + "/eng6x12.fnt").c_str());
  const hanread_test::RunResult result = run();
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, HasSubstr("cannot open the font file " + dir.path + "/eng6x12.fnt"));
  EXPECT_THAT(result.out, Not(HasSubstr("Saving Bookmark File.")));
  // The directory starts without a bookmark file, so its absence here shows that the run ended
  // before any save.
  EXPECT_FALSE(hanread_test::file_exists(dir.bookmark_path()));
}

TEST_F(ProgramFonts, MissingKoreanFontSaysErrorAndRunsOn) {
  std::remove((dir.path + "/kor10x12.fnt").c_str());
  const hanread_test::RunResult result = run();
  // Unlike the single-byte font, this one is optional: the run still reaches the bookmark save and
  // exits with 0.
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("error"));
  EXPECT_THAT(result.out, HasSubstr("Saving Bookmark File."));
}

TEST_F(ProgramFonts, ShortAndLongFontFilesAreUsedAsFarAsTheyGo) {
  // At 12 bytes a glyph, 100 bytes hold codes 0 to 7 and a third of code 8, so the document's
  // letters lie beyond the end of the file. The Korean file errs the other way, with 60000 bytes
  // where the font takes 56400.
  hanread_test::write_file(dir.path + "/eng6x12.fnt", std::string(100, '\xFF'));
  hanread_test::write_file(dir.path + "/kor10x12.fnt", std::string(60000, '\xFF'));
  const hanread_test::RunResult result = run();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, Not(HasSubstr("error")));
}

// A line of “한국” … 「韓」 ① ㈜ ㄱㅏ ─ α А ぁ 漢字, the ideographic space and ASCII,
// as a novel or a table holds them; the document repeats it over two pages.
const std::string kGlyphLine =
    "\xA1\xB0\xC7\xD1\xB1\xB9\xA1\xB1 \xA1\xA6 \xA1\xB8\xF9\xDB\xA1\xB9 \xA8\xE7 \xA2\xDF "
    "\xA4\xA1\xA4\xBF \xA6\xA1 \xA5\xE1 \xAC\xA1 \xAA\xA1 \xF9\xD3\xED\xAE\xA1\xA1OK";
// There must be enough lines to fill the page after down as well, because the ink check expects a
// lit cell on every screen line of all three frames.
constexpr int kGlyphLines = 30;

// kOther covers Hangul and the ideographic space, whose cells no setting may change; cell_boxes
// never selects it.
enum class UnitKind { kOther, kSymbol, kHanja };

struct LineCell {
  int x;
  UnitKind kind;
};

// The cells of the line, which fits one screen line in either build.
std::vector<LineCell> line_cells() {
  std::vector<LineCell> cells;
  int x = 0;
  // The step depends on the byte, 1 for ASCII and 2 for a pair, so the loop header has no
  // increment. Reading i + 1 stays in range because each lead byte in kGlyphLine is followed by
  // its trail byte.
  for (std::size_t i = 0; i < kGlyphLine.size();) {
    const auto lead = static_cast<uint8_t>(kGlyphLine[i]);
    if (lead < 0x80) {
      x += kLayout.single_byte_advance;
      i += 1;
      continue;
    }
    const auto trail = static_cast<uint8_t>(kGlyphLine[i + 1]);
    const bool hanja = lead >= 0xCA && lead <= 0xFD;
    // The ideographic space 0xA1A1 lies in the symbol rows but has nothing to draw; counted as a
    // symbol, it would fail the check that each box has ink. So 0xA8E7 is a symbol, 0xF9DB a
    // Hanja, and 0xC7D1 and 0xA1A1 are other.
    const bool symbol = lead <= 0xAF && !(lead == 0xA1 && trail == 0xA1);
    cells.push_back({x, hanja ? UnitKind::kHanja : symbol ? UnitKind::kSymbol : UnitKind::kOther});
    x += kLayout.two_byte_advance;
    i += 2;
  }
  return cells;
}

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 200;
// Integer division drops a partial line at the bottom, so no box reaches for a text line that does
// not fit.
constexpr int kScreenLines = kScreenHeight / kLayout.line_pitch;

struct Frames {
  hanread_test::RunResult run;
  std::vector<std::string> cga;  // the snapshots, 16 KiB of CGA memory each
  std::string bookmark;
};

// The changed cells of a kind, on every line of the screen, as (x, y) of each pixel.
struct CellBox {
  int x;
  int y;
};

std::vector<CellBox> cell_boxes(bool symbols, bool hanja) {
  std::vector<CellBox> boxes;
  for (const LineCell& cell : line_cells()) {
    if ((symbols && cell.kind == UnitKind::kSymbol) || (hanja && cell.kind == UnitKind::kHanja)) {
      // All document lines are the same text, so a cell found once recurs at the same x on each
      // screen line. With both flags false the result is empty, and then no pixel may change.
      for (int line = 0; line < kScreenLines; ++line) boxes.push_back({cell.x, line * kLayout.line_pitch});
    }
  }
  return boxes;
}

bool inside(const std::vector<CellBox>& boxes, int x, int y) {
  for (const CellBox& box : boxes) {
    // The right and bottom edges are exclusive, matching the loops in ink_in, so both functions
    // cover the same pixels of a box.
    if (x >= box.x && x < box.x + kLayout.two_byte_box_width && y >= box.y && y < box.y + kLayout.cell_height) {
      return true;
    }
  }
  return false;
}

int ink_in(const std::string& cga, const CellBox& box) {
  int ink = 0;
  for (int y = box.y; y < box.y + kLayout.cell_height; ++y) {
    for (int x = box.x; x < box.x + kLayout.two_byte_box_width; ++x) ink += hanread_test::cga_pixel_lit(cga, x, y);
  }
  return ink;
}

class GlyphSettingsRun : public ::testing::Test {
 protected:
  // Pages down and back up, a snapshot before each key.
  static Frames run(const std::vector<std::pair<std::string, std::string>>& settings,
                    void (*spoil_font)(const std::string& path) = nullptr) {
    hanread_test::ProgramDir dir(build_variant::kProgramName);
    std::string document;
    for (int i = 0; i < kGlyphLines; ++i) document += kGlyphLine + "\r\n";
    hanread_test::write_file(dir.path + "/doc.txt", document);
    // The font is spoilt before the program starts, since it has to meet the damage when it loads
    // its fonts.
    if (spoil_font != nullptr) spoil_font(dir.path + "/ksx1001.fnt");
    const std::string snapshots = dir.path + "/frames";
    std::filesystem::create_directory(snapshots);
    std::vector<std::pair<std::string, std::string>> env = settings;
    env.push_back({"HANREAD_KEYS", "down up esc"});
    env.push_back({"HANREAD_SNAPSHOTS", snapshots});
    // Braced initializers are evaluated from left to right, so the program has run before its
    // bookmark file is read. Passing these as ordinary function arguments would not promise that
    // order.
    Frames frames{hanread_test::run_program(dir.program_path(), {.args = {"doc.txt"}, .env = env, .working_dir = dir.path}),
                  {}, hanread_test::read_file(dir.bookmark_path())};
    // Three keys give three snapshots. One that was never written comes back as an empty string,
    // which the bad-value test counts on.
    for (const char* name : {"/0001.cga", "/0002.cga", "/0003.cga"}) {
      frames.cga.push_back(hanread_test::read_file(snapshots + name));
    }
    return frames;
  }
};

// The two flags tell which kinds of cell the settings in env are expected to change.
struct GlyphSettingCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> env;
  bool symbols;
  bool hanja;
};

// With the built fonts, each setting inks the cells of its units and changes no other
// pixel, no position and no bookmark.
TEST_F(GlyphSettingsRun, InkOnlyTheCellsOfTheirUnits) {
  const Frames standard = run({});
  ASSERT_EQ(standard.run.status, 0) << standard.run.err;
  const GlyphSettingCase cases[] = {
      {"HANREAD_SYMBOLS=drawn", {{"HANREAD_SYMBOLS", "drawn"}}, true, false},
      {"HANREAD_HANJA=glyph", {{"HANREAD_HANJA", "glyph"}}, false, true},
      {"both", {{"HANREAD_SYMBOLS", "drawn"}, {"HANREAD_HANJA", "glyph"}}, true, true},
      {"the defaults named", {{"HANREAD_SYMBOLS", "blank"}, {"HANREAD_HANJA", "reading"}}, false, false},
  };
  for (const GlyphSettingCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Frames frames = run(c.env);
    ASSERT_EQ(frames.run.status, 0) << frames.run.err;
    EXPECT_EQ(frames.run.err, "");
    // The output reports the reading position, so equal output also means that paging moved by the
    // same amounts.
    EXPECT_EQ(frames.run.out, standard.run.out);
    EXPECT_EQ(frames.bookmark, standard.bookmark);
    const std::vector<CellBox> boxes = cell_boxes(c.symbols, c.hanja);
    for (std::size_t frame = 0; frame < frames.cga.size(); ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame + 1));
      // The sizes are asserted before any pixel is looked up, so a missing or short snapshot stops
      // the test here instead of being indexed past its end.
      ASSERT_EQ(frames.cga[frame].size(), 16384u);
      ASSERT_EQ(standard.cga[frame].size(), 16384u);
      int changed = 0;
      for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
          const bool differs =
              hanread_test::cga_pixel_lit(frames.cga[frame], x, y) != hanread_test::cga_pixel_lit(standard.cga[frame], x, y);
          changed += differs;
          ASSERT_TRUE(!differs || inside(boxes, x, y)) << "pixel " << x << ", " << y;
        }
      }
      for (const CellBox& box : boxes) {
        EXPECT_GT(ink_in(frames.cga[frame], box), 0) << "cell at " << box.x << ", " << box.y;
      }
      // Ink alone does not prove that a setting took effect, because a Hanja cell may already show
      // its reading in the baseline. At least one pixel must therefore differ, and none when the
      // defaults are merely named.
      EXPECT_EQ(changed > 0, !boxes.empty());
    }
  }
}

void remove_font(const std::string& path) { std::remove(path.c_str()); }
// A file of 1000 bytes is too short for this font, which is then given up as a whole, not used as
// far as it goes like the other two.
void cut_font(const std::string& path) { hanread_test::write_file(path, std::string(1000, '\xFF')); }
void replace_font_by_a_directory(const std::string& path) {
  std::remove(path.c_str());
  mkdir(path.c_str(), 0700);
}

// Without a usable KS X 1001 font the run goes on as by default, after one warning.
TEST_F(GlyphSettingsRun, UnusableKsxFontGivesOneWarningAndTheDefaultPages) {
  const Frames standard = run({});
  for (void (*spoil)(const std::string&) : {remove_font, cut_font, replace_font_by_a_directory}) {
    const Frames frames = run({{"HANREAD_SYMBOLS", "drawn"}, {"HANREAD_HANJA", "glyph"}}, spoil);
    EXPECT_EQ(frames.run.status, 0) << frames.run.err;
    // MatchesRegex has to match the entire text, and the line break is allowed just at the end, so
    // a second warning would fail here.
    EXPECT_THAT(frames.run.err, ::testing::MatchesRegex("[^\n]*/ksx1001.fnt[^\n]*\n"));
    EXPECT_EQ(frames.run.out, standard.run.out);
    EXPECT_EQ(frames.cga, standard.cga);
    EXPECT_EQ(frames.bookmark, standard.bookmark);
  }
  // Not asked for, it is not looked for.
  const Frames unasked = run({}, remove_font);
  EXPECT_EQ(unasked.run.err, "");
  EXPECT_EQ(unasked.cga, standard.cga);
}

// A bad value is refused before any font is looked at.
TEST_F(GlyphSettingsRun, BadValueIsRefusedBeforeTheFontIsMissed) {
  const Frames frames = run({{"HANREAD_SYMBOLS", "Drawn"}}, remove_font);
  // Status 2 marks the refused setting. The value differs from a valid one only in its capital
  // letter, so the comparison is case-sensitive.
  EXPECT_EQ(frames.run.status, 2);
  EXPECT_THAT(frames.run.err, ::testing::HasSubstr("HANREAD_SYMBOLS=Drawn"));
  EXPECT_THAT(frames.run.err, ::testing::Not(::testing::HasSubstr("ksx1001.fnt")));
  // Three empty strings mean that no snapshot was written, so the refusal came before the first
  // page.
  EXPECT_EQ(frames.cga, std::vector<std::string>(3));
}

}  // namespace
