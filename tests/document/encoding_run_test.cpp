// The programs on documents in other encodings, headless: a UTF-8 document shows the
// frames of its EUC-KR conversion and reports and stores its own positions, a bad
// HANREAD_ENCODING is refused, and a NUL byte no longer stops the reader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "korean_text.h"
#include "support/build_variant.h"
#include "tests/common/bookmark_layout.h"
#include "tests/common/program_run.h"

namespace {

using hanread_test::ProgramDir;
using hanread_test::RunResult;
using hanread_test::TempDir;
using testing::HasSubstr;

constexpr const char* kKeys = "down down down up down home down down down down up down esc";

struct ProgramRun {
  RunResult result;
  std::vector<std::string> frames;  // the 16 KiB frame before each key
};

ProgramRun run_on(const ProgramDir& dir, const std::string& document, const std::string& keys, const std::string& encoding) {
  hanread_test::write_file(dir.path + "/doc.txt", document);
  TempDir shots;
  ProgramRun run{hanread_test::run_program(dir.program_path(), {.args = {"doc.txt"},
                                                         .env = {{"HANREAD_KEYS", keys},
                                                                 {"HANREAD_SNAPSHOTS", shots.path},
                                                                 {"HANREAD_ENCODING", encoding}},
                                                         .working_dir = dir.path}),
          {}};
  run.frames = hanread_test::read_snapshots(shots.path);
  return run;
}

// "File Position: P/S (N%)" of a report, which there must be.
int32_t reported_position(const std::string& out) {
  const int64_t position = hanread_test::reported_position(out);
  EXPECT_NE(position, -1) << out;
  return static_cast<int32_t>(position);
}

int32_t text_offset_of(const Transcoding& converted, int32_t source) {
  for (std::size_t i = 0; i < converted.places.size(); ++i) {
    if (converted.places[i].source == source) return static_cast<int32_t>(i);
  }
  return -1;
}

// Characters whose EUC-KR form is what a transcoded document reads them as (iconv also
// gives EUC-KR bytes for C1 controls, which KS X 1001 lacks).
std::vector<TextCharacter> text_that_euc_kr_holds(uint32_t seed, std::size_t length) {
  std::vector<TextCharacter> text;
  for (const TextCharacter& character : random_korean_text(seed, length, SourceEncoding::kEucKr)) {
    if (transcode_reference({character}, SourceEncoding::kUtf8, false).text ==
        transcode_reference({character}, SourceEncoding::kEucKr, false).source) {
      text.push_back(character);
    }
  }
  return text;
}

TEST(EncodingRun, AUtf8DocumentShowsTheFramesOfItsEucKrConversionAndItsOwnPositions) {
  const std::vector<TextCharacter> text = text_that_euc_kr_holds(5, 6000);
  const Transcoding utf8 = transcode_reference(text, SourceEncoding::kUtf8, true);
  const Transcoding euc_kr = transcode_reference(text, SourceEncoding::kEucKr, false);
  ProgramDir utf8_dir(build_variant::kProgramName);
  ProgramDir euc_kr_dir(build_variant::kProgramName);
  const ProgramRun utf8_run = run_on(utf8_dir, utf8.source, kKeys, "auto");
  const ProgramRun euc_kr_run = run_on(euc_kr_dir, euc_kr.source, kKeys, "euc-kr");
  ASSERT_EQ(utf8_run.result.status, 0) << utf8_run.result.err;
  ASSERT_EQ(euc_kr_run.frames.size(), 13u);
  EXPECT_EQ(utf8_run.frames, euc_kr_run.frames);

  // The same page, at the offset of its first character in each file.
  const int32_t converted_position = reported_position(euc_kr_run.result.out);
  const int32_t position = reported_position(utf8_run.result.out);
  ASSERT_GT(converted_position, 0);
  EXPECT_EQ(text_offset_of(utf8, position), converted_position);
  const auto size = static_cast<int32_t>(utf8.source.size());
  EXPECT_THAT(utf8_run.result.out, HasSubstr(hanread_test::position_report(position, size)));
  const std::string bookmark = hanread_test::read_file(utf8_dir.bookmark_path());
  EXPECT_EQ(hanread_test::le32_field(bookmark, hanread_test::kSizeAt), size);
  EXPECT_EQ(hanread_test::le32_field(bookmark, hanread_test::kPositionAt), position);

  // Reopened at its bookmark, it shows that page again.
  const ProgramRun reopened = run_on(utf8_dir, utf8.source, "esc", "auto");
  ASSERT_EQ(reopened.frames.size(), 1u);
  EXPECT_EQ(reopened.frames[0], utf8_run.frames.back());
  EXPECT_EQ(reported_position(reopened.result.out), position);
}

TEST(EncodingRun, AnUnknownEncodingIsRefusedWithTheAcceptedNames) {
  ProgramDir dir(build_variant::kProgramName);
  const ProgramRun run = run_on(dir, "text", "esc", "latin1");
  EXPECT_EQ(run.result.status, 2);
  EXPECT_THAT(run.result.err,
              HasSubstr("HANREAD_ENCODING=latin1 is not understood; use auto, euc-kr, cp949, utf-8, utf-16le or utf-16be"));
  EXPECT_TRUE(run.frames.empty());
  EXPECT_FALSE(hanread_test::file_exists(dir.bookmark_path()));
}

// A NUL at byte 1,000 once ended every page that reached it, and Down could never pass
// it. Now it is a cell like any other, in every encoding, and positions stay the bytes'.
TEST(EncodingRun, DownPassesANulByte) {
  std::string document;
  while (document.size() < 1000) document += "line of text\n";
  document.resize(1000);
  document += std::string(1, '\0') + "after the NUL\n";
  while (document.size() < 6000) document += "more text\n";
  for (const char* encoding : {"euc-kr", "utf-8", "auto"}) {
    ProgramDir dir(build_variant::kProgramName);
    std::string keys;
    for (int i = 0; i < 20; ++i) keys += "down ";
    const ProgramRun run = run_on(dir, document, keys + "esc", encoding);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_GT(reported_position(run.result.out), 1001) << encoding;
  }
}

}  // namespace
