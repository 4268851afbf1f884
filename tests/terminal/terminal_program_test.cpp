// The program's own output with a forced picture kind, captured to a file: every page
// it sends must decode to exactly the frame it drew (its snapshot).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/program_module.h"
#include "support/build_variant.h"
#include "tests/common/program_run.h"
#include "tests/terminal/terminal_decode.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr DisplayPalette kWhiteOnBlack = {0xFFFFFF, 0x000000};
constexpr DisplayPalette kGreenOnNavy = {0x33FF66, 0x000040};
constexpr const char* kEnterScreen = "\033[?1049h";
constexpr const char* kLeaveScreen = "\033[?1049l";

struct CapturedRun {
  CapturedRun(const char* graphics, const char* keys, const char* palette = nullptr)
      : dir(build_variant::kProgramName) {
    hanread_test::write_file(dir.path + "/sample.txt",
                             hanread_test::read_file(hanread_test::source_dir() + "/samples/sample.txt"));
    std::vector<std::pair<std::string, std::string>> env = {{"HANREAD_VIDEO", "terminal"},
                                                            {"HANREAD_TERM_GRAPHICS", graphics},
                                                            {"HANREAD_KEYS", keys},
                                                            {"HANREAD_SNAPSHOTS", snapshots.path}};
    if (palette != nullptr) env.emplace_back("HANREAD_PALETTE", palette);
    result = hanread_test::run_program(dir.program_path(), {.args = {"sample.txt"}, .env = env, .working_dir = dir.path});
  }
  std::string snapshot(int n) const { return hanread_test::read_file(hanread_test::snapshot_path(snapshots.path, n)); }
  const uint8_t* frame(int n) {
    frames.push_back(snapshot(n));
    return reinterpret_cast<const uint8_t*>(frames.back().data());
  }

  hanread_test::ProgramDir dir;
  hanread_test::TempDir snapshots;
  hanread_test::RunResult result;
  std::vector<std::string> frames;
};

// With neither standard input nor output a terminal, the size is unknown: 80 x 24 cells
// of 8 x 16 pixels, and the picture is the largest of the frame's shape above the
// status row: 588 x 367 pixels.
constexpr int kFittedWidth = 588;
constexpr int kFittedHeight = 367;
// What a page may cost on the wire, at most.
constexpr std::size_t kKittyPageBytes = 16 * 1024;
constexpr std::size_t kSixelPageBytes = 20 * 1024;

// Each page sends its status line with it, once.
TEST(TerminalProgramOutput, TheStatusLineIsSentOnceAPage) {
  CapturedRun run("text", "down down esc");
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  int sent = 0;
  for (std::size_t at = run.result.out.find("SAMPLE.TXT"); at != std::string::npos;
       at = run.result.out.find("SAMPLE.TXT", at + 1)) {
    ++sent;
  }
  EXPECT_EQ(sent, 3);
}

TEST(TerminalProgramOutput, ForcedSixelsAreTheFramesDrawn) {
  CapturedRun run("sixel", "down esc");
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  std::size_t from = 0;
  for (int page = 1; page <= 2; ++page) {
    const std::size_t start = run.result.out.find("\033P", from);
    const SixelImage image = decode_sixel(run.result.out, &from);
    ASSERT_EQ(image.width, 592) << "page " << page << ": whole sixel cells of 8 pixels";
    EXPECT_EQ(image.height, 372) << "367 rows, padded to whole six-pixel bands";
    EXPECT_TRUE(image.well_formed);
    EXPECT_EQ(sixel_mismatches(image, run.frame(page), kFittedWidth, kFittedHeight, kWhiteOnBlack), 0)
        << "page " << page;
    EXPECT_LE(from - start, kSixelPageBytes) << "page " << page;
  }
  EXPECT_EQ(decode_sixel(run.result.out, &from).width, 0) << "one image a page";
}

// Kitty and iTerm2 take the same PNG; decode reads the next image of the kind forced.
template <typename Decode>
void expect_png_pages_in_the_palette(const char* graphics, Decode decode) {
  CapturedRun run(graphics, "down esc", "33FF66,000040");
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  std::size_t from = 0;
  for (int page = 1; page <= 2; ++page) {
    const KittyImage image = decode(run.result.out, &from);
    ASSERT_TRUE(image.well_formed) << "page " << page;
    EXPECT_EQ(image.format, 100) << "PNG";
    EXPECT_EQ(image.columns, kFittedWidth / 8);
    EXPECT_EQ(image.rows, kFittedHeight / 16);
    EXPECT_EQ(kitty_mismatches(image, run.frame(page), kGreenOnNavy), 0) << "page " << page;
    EXPECT_LE(image.payload_bytes, kKittyPageBytes) << "page " << page;
  }
}

TEST(TerminalProgramOutput, ForcedKittyImagesAreTheFramesInThePalette) {
  expect_png_pages_in_the_palette("kitty", decode_kitty);
}

TEST(TerminalProgramOutput, ForcedIterm2ImagesAreTheFramesInThePalette) {
  expect_png_pages_in_the_palette(
      "iterm2", [](const std::string& text, std::size_t* from) { return decode_iterm2(text, from).image; });
}

// The output without its colour settings (SGR sequences), which differ with the
// terminal's guessed abilities.
std::string without_colours(const std::string& out) {
  std::string kept;
  for (std::size_t at = 0; at < out.size();) {
    if (out.compare(at, 2, "\033[") == 0) {
      const std::size_t end = out.find_first_not_of("0123456789;", at + 2);
      if (end != std::string::npos && out[end] == 'm') {
        at = end + 1;
        continue;
      }
    }
    kept += out[at++];
  }
  return kept;
}

// The pictures come from a module beside the program; without it the pages are sent as
// text, as in the text mode but for the colours.
TEST(TerminalProgramOutput, WithoutThePictureModulePicturesBecomeText) {
  const CapturedRun text("text", "down esc");
  for (const char* graphics : {"sixel", "kitty", "symbols"}) {
    SCOPED_TRACE(graphics);
    hanread_test::ProgramDir dir(build_variant::kProgramName);
    std::filesystem::remove(dir.path + "/" + kPictureModuleFile);
    hanread_test::write_file(dir.path + "/sample.txt",
                             hanread_test::read_file(hanread_test::source_dir() + "/samples/sample.txt"));
    const hanread_test::RunResult run = hanread_test::run_program(
        dir.program_path(), {.args = {"sample.txt"},
                             .env = {{"HANREAD_VIDEO", "terminal"}, {"HANREAD_TERM_GRAPHICS", graphics},
                                     {"HANREAD_KEYS", "down esc"}},
                             .working_dir = dir.path});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(without_colours(run.out), without_colours(text.result.out));
  }
}

// Ignored keys leave the frame as it was: nothing is encoded again.
TEST(TerminalProgramOutput, AnUnchangedFrameIsNotSentAgain) {
  CapturedRun run("sixel", "x f1 left down x esc");
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  std::size_t from = 0;
  int images = 0;
  while (decode_sixel(run.result.out, &from).width != 0) ++images;
  EXPECT_EQ(images, 2);
  EXPECT_FALSE(run.snapshot(6).empty()) << "six key reads, six presents";
}

TEST(TerminalProgramOutput, TheExitReportFollowsTheNormalScreen) {
  CapturedRun run("symbols", "down esc");
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  const std::string& out = run.result.out;
  const std::size_t entered = out.find(kEnterScreen);
  const std::size_t left = out.rfind(kLeaveScreen);
  ASSERT_NE(entered, std::string::npos);
  ASSERT_NE(left, std::string::npos);
  EXPECT_LT(entered, left);
  EXPECT_LT(out.find("\033[?25l"), left) << "the cursor is hidden while pages show";
  EXPECT_LT(left, out.find("Saving Bookmark File.")) << out.substr(left);
  EXPECT_LT(left, out.find("File Position: "));
  EXPECT_THAT(out.substr(left), Not(HasSubstr("\033[?25l"))) << "the cursor stays shown";
}

TEST(TerminalProgramOutput, AnUnknownPictureKindStopsBeforeAnyFileIsOpened) {
  hanread_test::ProgramDir dir(build_variant::kProgramName);
  hanread_test::write_file(dir.path + "/sample.txt", "AB\n");
  const hanread_test::RunResult result = hanread_test::run_program(
      dir.program_path(), {.args = {"sample.txt"},
                           .env = {{"HANREAD_VIDEO", "terminal"}, {"HANREAD_TERM_GRAPHICS", "pixels"}},
                           .working_dir = dir.path});
  EXPECT_EQ(result.status, 2);
  EXPECT_THAT(result.err, HasSubstr("HANREAD_TERM_GRAPHICS=pixels"));
  EXPECT_THAT(result.err, HasSubstr("text, symbols, sixel, kitty or iterm2"));
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(hanread_test::file_exists(dir.bookmark_path()));
}

}  // namespace
