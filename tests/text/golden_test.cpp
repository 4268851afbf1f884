// Golden frames: the real program pages through small documents headless, and each
// snapshot it writes must match the stored picture pixel for pixel.
//
// After a deliberate change of what a page looks like, regenerate the pictures with
//   tests/text/update-golden.sh BUILD_DIR
// and look at every changed PNG before committing it.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/build_variant.h"
#include "tests/common/program_run.h"

namespace {

using hanread_test::ProgramDir;
using hanread_test::RunResult;

constexpr int kWidth = 640;
constexpr int kHeight = 200;

struct GoldenCase {
  const char* name;
  std::string document;
  const char* keys;  // one snapshot before each key
  int frames;
  const char* encoding;  // HANREAD_ENCODING
};

void PrintTo(const GoldenCase& golden, std::ostream* out) { *out << golden.name; }

// A Korean sentence, Hanja (shown as their readings), a symbol (a blank cell), a lone
// high byte and control bytes, under every kind of line break.
const std::string kMixed =
    "Hanread \xC7\xD1\xB1\xDB \xB9\xAE\xBC\xAD \xBA\xB8\xB1\xE2\r\n"
    "\xCA\xA1\xCA\xA2 = \xB0\xA1\xB0\xA1?\n"
    "symbol [\xA1\xDB] high [\xB0" "A] tab [\t]\r"
    "\r\n"
    "\xB4\xD9\xB6\xF7\xC1\xE3 \xB4\xD9\xB6\xF7\xC1\xE3 0123456789\n";
// Long unbroken paragraphs that wrap and fill more than a page of either build.
std::string numbered_paragraph() {
  std::string text;
  for (int i = 1; i <= 150; ++i) text += "\xB0\xA1\xB3\xAA\xB4\xD9 " + std::to_string(i) + " ";
  return text + "\r\nEND";
}
const std::string kParagraphs = numbered_paragraph();
// UTF-8 with what KS X 1001 lacks: a Hangul syllable outside the 2,350 (똠) and an emoji
// take a box each, a narrow letter (é) and a broken sequence a
// '?' for each byte, a no-break space is a space. The broken sequence makes it no
// valid UTF-8 for auto, so the encoding is named.
const std::string kUtf8 =
    "\xED\x95\x9C\xEA\xB8\x80 UTF-8 \xEB\xAC\xB8\xEC\x84\x9C\n"
    "\xEB\x98\xA0\xEB\xB0\xA9\xEA\xB0\x81\xED\x95\x98 \xF0\x9F\x98\x80 [\xC3\xA9] [\xE2\x82] [\xC2\xA0]\r\n"
    "\xE6\xBC\xA2\xE5\xAD\x97 \xE2\x80\xA6 \xC2\xB1\n";

// The mixed document's lone high byte before a letter is also a CP949 pair, so that
// auto would read it as CP949: its picture is of the KS C 5601 reading.
std::vector<GoldenCase> golden_cases() {
  return {
      {"mixed", kMixed, "esc", 1, "euc-kr"},
      {"paragraphs", kParagraphs, "down up esc", 3, "auto"},
      {"utf8", kUtf8, "esc", 1, "utf-8"},
  };
}

bool read_png(const std::string& path, std::vector<uint8_t>* gray) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  image.format = PNG_FORMAT_GRAY;
  if (image.width != kWidth || image.height != kHeight) {
    png_image_free(&image);
    return false;
  }
  gray->assign(PNG_IMAGE_SIZE(image), 0);
  return png_image_finish_read(&image, nullptr, gray->data(), 0, nullptr) != 0;
}

int differing_pixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int count = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    count += (a[i] >= 128) != (b[i] >= 128);
  }
  return count;
}

std::string golden_path(const GoldenCase& golden, int frame) {
  return hanread_test::source_dir() + "/tests/text/golden/" + golden.name + "-" + build_variant::kProgramName + "-" +
         std::to_string(frame) + ".png";
}

class GoldenFrames : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenFrames, MatchTheStoredPictures) {
  const GoldenCase& golden = GetParam();
  ProgramDir dir(build_variant::kProgramName);
  hanread_test::write_file(dir.path + "/doc.txt", golden.document);
  const std::string snapshots = dir.path + "/frames";
  std::filesystem::create_directory(snapshots);
  const RunResult result = hanread_test::run_program(
      dir.program_path(), {.args = {"doc.txt"},
                           .env = {{"HANREAD_KEYS", golden.keys},
                                   {"HANREAD_SNAPSHOTS", snapshots},
                                   {"HANREAD_ENCODING", golden.encoding}},
                           .working_dir = dir.path,
                           .input = {}});
  ASSERT_EQ(result.status, 0) << result.err;
  const bool update = std::getenv("HANREAD_UPDATE_GOLDEN") != nullptr;
  for (int frame = 1; frame <= golden.frames; ++frame) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", frame);
    const std::string shot = snapshots + "/" + number + ".png";
    if (update) {
      hanread_test::write_file(golden_path(golden, frame), hanread_test::read_file(shot));
      continue;
    }
    std::vector<uint8_t> expected;
    std::vector<uint8_t> actual;
    ASSERT_TRUE(read_png(golden_path(golden, frame), &expected)) << golden_path(golden, frame);
    ASSERT_TRUE(read_png(shot, &actual)) << shot;
    EXPECT_EQ(differing_pixels(expected, actual), 0) << "frame " << frame << " of " << golden.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, GoldenFrames, testing::ValuesIn(golden_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
