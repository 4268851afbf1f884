// The programs run headless (HANREAD_VIDEO=none) from a temporary program directory,
// driven by key scripts; what they print and leave behind is checked.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/build_variant.h"
#include "text/layout.h"
#include "tests/common/program_run.h"

namespace {

namespace fs = std::filesystem;
using hanread_test::file_exists;
using hanread_test::ProgramDir;
using hanread_test::read_file;
using hanread_test::run_program;
using hanread_test::RunOptions;
using hanread_test::RunResult;
using hanread_test::TempDir;
using hanread_test::write_file;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr int kLinesPerPage = 196 / kLayout.line_pitch;
// Lines of two letters and LF: a page takes exactly this many bytes.
constexpr int kLineBytes = 3;
constexpr int kPageBytes = kLinesPerPage * kLineBytes;

std::string lines_of_text(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string{static_cast<char>('A' + i % 26), static_cast<char>('a' + i % 26), '\n'};
  return text;
}

// Two full pages and a third one of two lines.
const std::string kThreePages = lines_of_text(2 * kLinesPerPage + 2);
const int kThreePagesSize = static_cast<int>(kThreePages.size());

std::string short_banner() {
  if (build_variant::kNativeSize) {
    return "\n---------------------------------------\n       Hangul Pagelens\n         for HP95LX  Ver 1.1\n"
           "---------------------------------------\nCreated by the Hanread project (2001-06-24)\n"
           "    (hanread@users.noreply.invalid)\n";
  }
  return "\n---------------------------------------\n       Hangul Pagelens\n         for HP95LX  Ver 1.15\n"
         "---------------------------------------\nCreated by the Hanread project (2001-10-04)\n"
         "    (hanread@users.noreply.invalid)\n";
}

std::string report(long position, long size, long percent) {
  return "File Position: " + std::to_string(position) + "/" + std::to_string(size) + " (" + std::to_string(percent) +
         "%)\n\n";
}

std::string shutdown_output(long position, long size, long percent) {
  return short_banner() + "\nSaving Bookmark File.\n\n" + report(position, size, percent);
}

class ProgramRun : public ::testing::Test {
 protected:
  RunResult view(const std::string& document, const std::string& keys, const std::string& name = "doc.txt") {
    write_file(dir.path + "/doc.txt", document);
    return run_program(dir.program_path(),
                       {.args = {name}, .env = {{"HANREAD_KEYS", keys}}, .working_dir = dir.path});
  }
  ProgramDir dir{build_variant::kProgramName};
};

struct Walk {
  const char* keys;
  int pages_forward;  // where the run ends, in pages of kPageBytes
};

const Walk kWalks[] = {
    {"esc", 0},
    {"", 0},  // the script runs out: ESC
    {"down", 1},
    {"space", 1},
    {"enter", 1},
    {"down space", 2},
    {"down space enter down", 2},  // forward on the last page is ignored
    {"down down home", 0},
    {"home", 0},
    {"up", 0},  // up on the first page is ignored
    {"up up down", 1},
    {"down down up", 1},
    {"down up", 0},
    {"down down up down", 2},  // after Up, forward returns exactly to where the user was
    {"a 1 ~ tab backspace pgup pgdn end left right f1 f10 0x5200 0x0000", 0},
    {"down pgdn right end down esc down", 2},
};

TEST_F(ProgramRun, KeysMoveThroughTheDocument) {
  for (const Walk& walk : kWalks) {
    fs::remove(dir.bookmark_path());
    const RunResult run = view(kThreePages, walk.keys);
    const long position = walk.pages_forward * kPageBytes;
    EXPECT_EQ(run.status, 0) << walk.keys;
    EXPECT_EQ(run.out, shutdown_output(position, kThreePagesSize, position * 100 / kThreePagesSize)) << walk.keys;
    EXPECT_EQ(run.err, "") << walk.keys;
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// A headless run of an EUC-KR document maps the C library and nothing else, not even
// its converters: every other library is in the programs themselves, or in a module
// loaded only when its part is wanted.
TEST_F(ProgramRun, AHeadlessRunOfAnEucKrDocumentMapsOnlyTheCLibrary) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' runtimes are shared libraries";
  write_file(dir.path + "/doc.txt", "\xC7\xD1\xB1\xDB text\n" + kThreePages);
  const RunResult run = run_program(dir.program_path(), {.args = {"doc.txt"},
                                                         .env = {{"HANREAD_VIDEO", "none"},
                                                                 {"HANREAD_KEYS", "down end esc"},
                                                                 {"LD_DEBUG", "files"}},
                                                         .working_dir = dir.path});
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> others;
  constexpr std::string_view kLoaded = "file=";
  for (std::size_t at = run.err.find(kLoaded); at != std::string::npos; at = run.err.find(kLoaded, at + 1)) {
    const std::size_t from = at + kLoaded.size();
    const std::string name = run.err.substr(from, run.err.find_first_of(" [\n", from) - from);
    if (name != "libc.so.6") others.push_back(name);
  }
  EXPECT_THAT(run.err, HasSubstr("file=libc.so.6")) << "the loader's trace is read";
  EXPECT_EQ(others, std::vector<std::string>{});
}

TEST_F(ProgramRun, EmptyDocumentReportsZeroOfZero) {
  const RunResult run = view("", "down space enter up home");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, shutdown_output(0, 0, 0));
}

TEST_F(ProgramRun, MissingDocumentLeavesEverythingAlone) {
  const RunResult run = run_program(dir.program_path(), {.args = {"nothing.txt"}, .working_dir = dir.path});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Error : Docment File not found.\n");
  EXPECT_EQ(run.err, "hanread: nothing.txt: No such file or directory\n");
  EXPECT_FALSE(file_exists(dir.bookmark_path()));
}

struct Unopenable {
  const char* name;  // as typed
  const char* reason;
};

// Every document that cannot be opened fails the run with one line on stderr that says
// why, quoting the name as typed; the message on stdout stays as it is.
TEST_F(ProgramRun, ADocumentThatCannotBeOpenedFailsWithItsReason) {
  fs::create_directory(dir.path + "/folder");
  const Unopenable cases[] = {
      {"folder", "Is a directory"},          {"Folder", "Is a directory"},
      {"no/such.txt", "No such file or directory"}, {"./-", "No such file or directory"},
      {"/dev/null", "Not a regular file"},
  };
  for (const Unopenable& c : cases) {
    const RunResult run = run_program(dir.program_path(), {.args = {c.name}, .working_dir = dir.path});
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.out, "Error : Docment File not found.\n") << c.name;
    EXPECT_EQ(run.err, std::string("hanread: ") + c.name + ": " + c.reason + "\n") << c.name;
    EXPECT_FALSE(file_exists(dir.bookmark_path())) << c.name;
  }
}

// Standard input as a pipe, as when a document is piped in.
TEST_F(ProgramRun, PipedStandardInputIsNoDocument) {
  hanread_test::RunningProgram running;
  hanread_test::start_program(dir.program_path(), {.args = {"/dev/stdin"}, .working_dir = dir.path,
                                                   .input = "down\n"},
                              &running);
  const RunResult run = hanread_test::finish_program(&running);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Error : Docment File not found.\n");
  EXPECT_EQ(run.err, "hanread: /dev/stdin: Not a regular file\n");
}

TEST_F(ProgramRun, OpensTheUpperCasedNameOfALowerCaseFile) {
  const RunResult run = view(kThreePages, "down", "Doc.Txt");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, shutdown_output(kPageBytes, kThreePagesSize, kPageBytes * 100 / kThreePagesSize));
  EXPECT_THAT(read_file(dir.bookmark_path()), StartsWith(std::string("DOC.TXT\0", 8)));
}

struct Spelling {
  const char* typed;
  long size_opened;  // which of the files below
};

// Files that differ only in letter case: the name as typed opens its own file when it
// exists, and only otherwise the case-insensitive match (the upper-cased spelling
// first). Whichever opens, the bookmark keeps the upper-cased name.
TEST_F(ProgramRun, OpensTheFileNamedExactlyAsTypedFirst) {
  fs::create_directory(dir.path + "/sub");
  for (const auto& [name, size] : {std::pair{"a.txt", 1}, {"A.txt", 2}, {"A.TXT", 3}, {"sub/b.txt", 4}, {"sub/B.TXT", 5}}) {
    write_file(dir.path + "/" + name, std::string(static_cast<std::size_t>(size), 'x'));
  }
  const Spelling spellings[] = {{"a.txt", 1}, {"A.txt", 2}, {"A.TXT", 3}, {"a.TXT", 3}, {"a.Txt", 3},
                                {"sub/b.txt", 4}, {"SUB/b.txt", 4}, {"Sub/B.txt", 5}};
  for (const Spelling& spelling : spellings) {
    fs::remove(dir.bookmark_path());
    const RunResult run = run_program(dir.program_path(), {.args = {spelling.typed}, .working_dir = dir.path});
    EXPECT_EQ(run.status, 0) << spelling.typed;
    EXPECT_THAT(run.out, HasSubstr(report(0, spelling.size_opened, 0))) << spelling.typed;
    std::string upper = spelling.typed;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_THAT(read_file(dir.bookmark_path()), StartsWith(upper + '\0')) << spelling.typed;
  }
}

TEST_F(ProgramRun, HelpAndNoArgumentPrintTheFullBannerOnly) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"/h"}, {"/?"}, {"/HELP"}, {"/Help"}}) {
    const RunResult run = run_program(dir.program_path(), {.args = args, .working_dir = dir.path});
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, StartsWith("\n---------------------------------------\n"));
    EXPECT_THAT(run.out, HasSubstr("Usage : Hanread [File"));
    EXPECT_THAT(run.out, HasSubstr("(hanread@users.noreply.invalid)\n"));
    EXPECT_FALSE(file_exists(dir.bookmark_path()));
  }
}

// One document at a time: a second name is refused before anything is opened, while
// after a classic help switch anything goes, as it always did.
TEST_F(ProgramRun, ASecondNameIsRefusedAndSlashNamesArePaths) {
  write_file(dir.path + "/doc.txt", kThreePages);
  const RunResult extra = run_program(dir.program_path(), {.args = {"doc.txt", "/h", "more"},
                                                           .env = {{"HANREAD_KEYS", "down"}},
                                                           .working_dir = dir.path});
  EXPECT_EQ(extra.status, 2);
  EXPECT_EQ(extra.out, "");
  EXPECT_THAT(extra.err, HasSubstr("a second file name '/h'"));
  EXPECT_FALSE(file_exists(dir.bookmark_path()));
  const RunResult help = run_program(dir.program_path(), {.args = {"/h", "doc.txt", "more"}, .working_dir = dir.path});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("Usage : Hanread [File"));

  const RunResult absolute = run_program(dir.program_path(), {.args = {dir.path + "/doc.txt"}});
  EXPECT_EQ(absolute.status, 0);
  EXPECT_THAT(absolute.out, HasSubstr("File Position: "));

  const RunResult missing = run_program(dir.program_path(), {.args = {"/no/such/file"}});
  EXPECT_EQ(missing.out, "Error : Docment File not found.\n");
  EXPECT_EQ(missing.status, 1);
}

TEST_F(ProgramRun, RefusesATooLongNameBeforeAnythingElse) {
  const RunResult run = run_program(dir.program_path(), {.args = {std::string(5000, 'x')}, .working_dir = dir.path});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_THAT(run.err, HasSubstr("too long"));
  EXPECT_FALSE(file_exists(dir.bookmark_path()));
}

// Sparse files: a document position is signed 32-bit, so 2 GiB is one byte too many.
TEST_F(ProgramRun, RefusesDocumentsOfTwoGibibytesOrMore) {
  const std::string document = dir.path + "/big.txt";
  const int fd = open(document.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, int64_t{1} << 31), 0);
  const RunResult refused = run_program(dir.program_path(), {.args = {"big.txt"}, .working_dir = dir.path});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_THAT(refused.err, HasSubstr("too large"));
  EXPECT_FALSE(file_exists(dir.bookmark_path()));

  ASSERT_EQ(ftruncate(fd, (int64_t{1} << 31) - 1), 0);
  close(fd);
  const RunResult largest = run_program(dir.program_path(), {.args = {"big.txt"}, .working_dir = dir.path});
  EXPECT_EQ(largest.status, 0);
  EXPECT_EQ(largest.out, shutdown_output(0, 2147483647, 0));
}

// A bookmark far into a large document: position x 100 leaves the 32-bit range.
TEST_F(ProgramRun, PercentOfAPositionFarIntoTheDocument) {
  constexpr int32_t kSize = 30000000;
  constexpr int32_t kPosition = 25000000;
  const int fd = open((dir.path + "/doc.txt").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_EQ(ftruncate(fd, kSize), 0);
  close(fd);
  std::string record(94, '\0');
  record.replace(0, 7, "DOC.TXT");
  for (int i = 0; i < 4; ++i) {
    record[static_cast<std::size_t>(50 + i)] = static_cast<char>((kSize >> (8 * i)) & 0xFF);
    record[static_cast<std::size_t>(54 + i)] = static_cast<char>((kPosition >> (8 * i)) & 0xFF);
  }
  write_file(dir.bookmark_path(), record + std::string(9 * 94, '\0'));
  const RunResult run = run_program(dir.program_path(), {.args = {"doc.txt"}, .working_dir = dir.path});
  EXPECT_EQ(run.out, shutdown_output(kPosition, kSize, 83));
}

// The data files (fonts and bookmark file) come from the real program's directory,
// whatever the current directory and however the program was reached.
TEST_F(ProgramRun, DataFilesLieBesideTheRealProgram) {
  TempDir elsewhere;
  write_file(elsewhere.path + "/doc.txt", kThreePages);
  fs::create_directory(elsewhere.path + "/links");
  fs::create_symlink(dir.program_path(), elsewhere.path + "/links/viewer");
  const std::string expected = shutdown_output(kPageBytes, kThreePagesSize, kPageBytes * 100 / kThreePagesSize);

  for (const std::string& program : {dir.program_path(), elsewhere.path + "/links/viewer"}) {
    fs::remove(dir.bookmark_path());
    const RunResult run = run_program(program, {.args = {"doc.txt"}, .env = {{"HANREAD_KEYS", "down"}},
                                                .working_dir = elsewhere.path});
    EXPECT_EQ(run.status, 0) << program;
    EXPECT_EQ(run.out, expected) << program;
    EXPECT_TRUE(file_exists(dir.bookmark_path())) << program;
    EXPECT_FALSE(file_exists(elsewhere.path + "/bookmark.hrb")) << program;
    EXPECT_FALSE(file_exists(elsewhere.path + "/links/bookmark.hrb")) << program;
  }
}

struct BadSetting {
  const char* name;
  const char* value;
  const char* named_in_message;
};

const BadSetting kBadSettings[] = {
    {"HANREAD_VIDEO", "vga", "vga"},
    {"HANREAD_VIDEO", "SDL", "SDL"},
    {"HANREAD_KEYS", "down pagedown", "pagedown"},
    {"HANREAD_KEYS", "0x10000", "0x10000"},
    {"HANREAD_PALETTE", "white,black", "white,black"},
    {"HANREAD_PALETTE", "ffffff", "ffffff"},
    {"HANREAD_TERM_GRAPHICS", "pixels", "pixels"},
    // Settings that take one of a few names list them all.
    {"HANREAD_ENCODING", "latin1", "auto, euc-kr, cp949, utf-8, utf-16le or utf-16be"},
    {"HANREAD_ENCODING", "UTF-7", "UTF-7"},
    {"HANREAD_SYMBOLS", "shown", "blank or drawn"},
    {"HANREAD_HANJA", "hanja", "reading or glyph"},
    {"HANREAD_HANJA", "Glyph", "reading or glyph"},
    {"HANREAD_KEYMAP", "vi", "classic or extended"},
};

// Refused before any file is opened: no banner, no bookmark file, even for help.
TEST_F(ProgramRun, BadSettingsEndWithStatusTwoBeforeAnyFile) {
  write_file(dir.path + "/doc.txt", kThreePages);
  for (const BadSetting& bad : kBadSettings) {
    for (const char* argument : {"doc.txt", "/h"}) {
      const RunResult run = run_program(dir.program_path(), {.args = {argument},
                                                             .env = {{bad.name, bad.value}},
                                                             .working_dir = dir.path});
      EXPECT_EQ(run.status, 2) << bad.name << "=" << bad.value;
      EXPECT_EQ(run.out, "") << bad.name << "=" << bad.value;
      EXPECT_THAT(run.err, HasSubstr(bad.named_in_message)) << bad.name << "=" << bad.value;
      EXPECT_FALSE(file_exists(dir.bookmark_path())) << bad.name << "=" << bad.value;
    }
  }
}

TEST_F(ProgramRun, KeysFromStandardInputWithoutAScript) {
  write_file(dir.path + "/doc.txt", kThreePages);
  const long one_page = kPageBytes;
  const struct {
    const char* input;
    long position;
  } cases[] = {{"down\nesc\ndown\n", one_page}, {"  down \t space", 2 * one_page}, {"", 0}, {"down bogus", one_page}};
  for (const auto& c : cases) {
    const RunResult run = run_program(dir.program_path(), {.args = {"doc.txt"}, .working_dir = dir.path,
                                                           .input = c.input});
    fs::remove(dir.bookmark_path());
    EXPECT_EQ(run.status, 0) << c.input;
    EXPECT_EQ(run.out, shutdown_output(c.position, kThreePagesSize, c.position * 100 / kThreePagesSize)) << c.input;
  }
}

TEST_F(ProgramRun, SnapshotBeforeEveryKeyRead) {
  TempDir shots;
  write_file(dir.path + "/doc.txt", kThreePages);
  const RunResult run = run_program(dir.program_path(), {.args = {"doc.txt"},
                                                         .env = {{"HANREAD_KEYS", "down x"},
                                                                 {"HANREAD_SNAPSHOTS", shots.path}},
                                                         .working_dir = dir.path});
  EXPECT_EQ(run.status, 0);
  for (const char* name : {"0001.cga", "0002.cga", "0003.cga", "0001.png", "0003.png"}) {
    EXPECT_TRUE(file_exists(shots.path + "/" + name)) << name;
  }
  EXPECT_EQ(read_file(shots.path + "/0001.cga").size(), 16384u);
  EXPECT_FALSE(file_exists(shots.path + "/0004.cga"));
  // The second page differs from the first; the ignored key left it as it was.
  EXPECT_NE(read_file(shots.path + "/0001.cga"), read_file(shots.path + "/0002.cga"));
  EXPECT_EQ(read_file(shots.path + "/0002.cga"), read_file(shots.path + "/0003.cga"));
}

// A quit signal while the page loop waits is ESC: the usual shutdown, bookmark saved.
TEST_F(ProgramRun, QuitSignalsActAsEsc) {
  write_file(dir.path + "/doc.txt", kThreePages);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir shots;
    fs::remove(dir.bookmark_path());
    hanread_test::RunningProgram running;
    hanread_test::start_program(dir.program_path(), {.args = {"doc.txt"},
                                                     .env = {{"HANREAD_SNAPSHOTS", shots.path}},
                                                     .working_dir = dir.path, .input = "down\n"},
                                &running);
    ASSERT_TRUE(hanread_test::wait_for_file(shots.path + "/0002.cga"));
    kill(running.pid, signal_number);
    const RunResult run = hanread_test::finish_program(&running);
    EXPECT_EQ(run.status, 0) << signal_number;
    EXPECT_EQ(run.out, shutdown_output(kPageBytes, kThreePagesSize, kPageBytes * 100 / kThreePagesSize))
        << signal_number;
    EXPECT_TRUE(file_exists(dir.bookmark_path())) << signal_number;
  }
}

std::string repeated(const std::string& key, int times) {
  std::string keys;
  for (int i = 0; i < times; ++i) keys += key + " ";
  return keys;
}

// The bundled sample: paging forward stops on its last page, and Up then Down
// comes back to that same page.
TEST_F(ProgramRun, SampleDocumentToTheEndAndBack) {
  const std::string sample = hanread_test::read_file(hanread_test::source_dir() + "/samples/sample.txt");
  ASSERT_FALSE(sample.empty());
  const RunResult to_end = view(sample, repeated("down", 60));
  const long last_page = hanread_test::reported_position(to_end.out);
  EXPECT_GT(last_page, 0);
  EXPECT_LT(last_page, static_cast<long>(sample.size()));
  for (const std::string& more : {std::string("down space enter"), std::string("up down"), std::string("up up down down")}) {
    fs::remove(dir.bookmark_path());
    const RunResult run = view(sample, repeated("down", 60) + more);
    EXPECT_EQ(hanread_test::reported_position(run.out), last_page) << more;
  }
}

// One paragraph of 5,000 bytes with no line break, longer than the window paging back
// reads: whatever page Up shows inside it, Down then returns exactly.
TEST_F(ProgramRun, UpThenDownReturnsInsideAParagraphLongerThanTheWindow) {
  std::string paragraph;
  while (paragraph.size() < 5000) paragraph += "\xC7\xD1\xB1\xDB word ";
  const std::string document = "Title\n" + paragraph + "\nEnd\n";
  for (int pages = 1; pages <= 12; ++pages) {
    fs::remove(dir.bookmark_path());
    const long forward = hanread_test::reported_position(view(document, repeated("down", pages)).out);
    fs::remove(dir.bookmark_path());
    const long back_and_forth = hanread_test::reported_position(view(document, repeated("down", pages) + "up down").out);
    EXPECT_EQ(back_and_forth, forward) << pages;
  }
}

// A run with a snapshot of the screen before each key is read.
struct FramedRun {
  RunResult run;
  std::vector<std::string> frames;
};

class KeymapRun : public ProgramRun {
 protected:
  FramedRun framed(const std::string& document, const std::string& keys, const char* keymap) {
    TempDir shots;
    fs::remove(dir.bookmark_path());
    write_file(dir.path + "/doc.txt", document);
    FramedRun framed_run{run_program(dir.program_path(), {.args = {"doc.txt"},
                                                          .env = {{"HANREAD_KEYS", keys},
                                                                  {"HANREAD_KEYMAP", keymap},
                                                                  {"HANREAD_SNAPSHOTS", shots.path}},
                                                          .working_dir = dir.path}),
                         {}};
    framed_run.frames = hanread_test::read_snapshots(shots.path);
    return framed_run;
  }
  // The first page of the document from position on: what a page starting there shows.
  std::string first_frame(const std::string& document, std::size_t position) {
    return framed(document.substr(position), "", "classic").frames.at(0);
  }
};

struct StandIn {
  const char* extended_keys;
  const char* classic_keys;  // the same walk in the keys they stand for
};

// q and Q quit as Esc does, PgDn and PgUp page as Down and Up do: the same frames, the
// same report.
const StandIn kStandIns[] = {
    {"pgdn", "down"},       {"pgdn pgdn pgup", "down down up"},  {"pgup", "up"},
    {"pgdn pgdn pgdn pgdn", "down down down down"},              {"down q down", "down esc"},
    {"Q down", "esc"},      {"pgdn pgup pgdn", "down up down"},  {"pgdn home x q", "down home x esc"},
};

TEST_F(KeymapRun, ExtendedKeysWalkAsTheKeysTheyStandFor) {
  for (const StandIn& stand_in : kStandIns) {
    const FramedRun extended = framed(kThreePages, stand_in.extended_keys, "extended");
    const FramedRun classic = framed(kThreePages, stand_in.classic_keys, "classic");
    EXPECT_EQ(extended.run.status, 0) << stand_in.extended_keys;
    EXPECT_EQ(extended.run.out, classic.run.out) << stand_in.extended_keys;
    EXPECT_EQ(extended.frames, classic.frames) << stand_in.extended_keys;
  }
}

// Without the extended keymap those keys are ignored, as every key outside the six.
TEST_F(KeymapRun, ClassicKeymapIgnoresTheExtendedKeys) {
  for (const char* keymap : {"", "classic"}) {
    const FramedRun run = framed(kThreePages, "q Q pgdn end pgup down", keymap);
    EXPECT_EQ(run.run.out, shutdown_output(kPageBytes, kThreePagesSize, kPageBytes * 100 / kThreePagesSize))
        << keymap;
    ASSERT_EQ(run.frames.size(), 7u) << keymap;
    for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(run.frames[i], run.frames[0]) << keymap << " frame " << i;
  }
}

struct EndWalk {
  const char* keys;
  int line_reached;                    // the start of the last page shown, in lines
  std::vector<int> frame_lines;        // the first line of each frame
};

// Two full pages and two lines: the page that ends the document starts at line L + 2,
// and from there Up, Home and Down behave as usual.
TEST_F(KeymapRun, EndShowsThePageThatEndsTheDocument) {
  constexpr int kL = kLinesPerPage;
  const EndWalk walks[] = {
      {"end", kL + 2, {0, kL + 2}},
      {"end end", kL + 2, {0, kL + 2, kL + 2}},
      {"end down", kL + 2, {0, kL + 2, kL + 2}},   // the last page: Down is ignored
      {"end up", 2, {0, kL + 2, 2}},
      {"end up down", kL + 2, {0, kL + 2, 2, kL + 2}},
      {"end home", 0, {0, kL + 2, 0}},
      {"down down end", kL + 2, {0, kL, 2 * kL, kL + 2}},
      {"pgdn end pgup", 2, {0, kL, kL + 2, 2}},
  };
  // The page from each line the walks show, made once.
  std::map<int, std::string> page_from_line;
  for (const EndWalk& walk : walks) {
    for (const int line : walk.frame_lines) {
      if (!page_from_line.contains(line)) {
        page_from_line[line] = first_frame(kThreePages, static_cast<std::size_t>(line * kLineBytes));
      }
    }
  }
  for (const EndWalk& walk : walks) {
    const FramedRun run = framed(kThreePages, walk.keys, "extended");
    const long position = walk.line_reached * kLineBytes;
    EXPECT_EQ(run.run.out, shutdown_output(position, kThreePagesSize, position * 100 / kThreePagesSize)) << walk.keys;
    ASSERT_EQ(run.frames.size(), walk.frame_lines.size()) << walk.keys;
    for (std::size_t i = 0; i < run.frames.size(); ++i) {
      EXPECT_EQ(run.frames[i], page_from_line.at(walk.frame_lines[i])) << walk.keys << " frame " << i;
    }
  }
}

// Whole pages only: End lands on the page that paging forward ends on.
TEST_F(KeymapRun, EndOfWholePagesIsTheLastPageForward) {
  const std::string document = lines_of_text(3 * kLinesPerPage);
  const FramedRun end = framed(document, "end", "extended");
  const FramedRun forward = framed(document, "down down down", "classic");
  EXPECT_EQ(end.run.out, forward.run.out);
  ASSERT_EQ(end.frames.size(), 2u);
  EXPECT_EQ(end.frames[1], forward.frames.back());
}

TEST_F(KeymapRun, EndOfAnEmptyDocumentStaysPut) {
  const FramedRun run = framed("", "end pgdn end", "extended");
  EXPECT_EQ(run.run.out, shutdown_output(0, 0, 0));
  EXPECT_EQ(run.frames.size(), 4u);
}

// The bundled sample, with paragraphs that wrap: End's page ends the document (Down
// is ignored there), and Up then Down comes back to it.
TEST_F(KeymapRun, EndOfTheSampleDocument) {
  const std::string sample = hanread_test::read_file(hanread_test::source_dir() + "/samples/sample.txt");
  const FramedRun end = framed(sample, "end", "extended");
  const long last_page = hanread_test::reported_position(end.run.out);
  EXPECT_GT(last_page, 0);
  for (const char* more : {" down", " up down", " up up down down", " pgup pgdn", " home end"}) {
    const FramedRun run = framed(sample, std::string("end") + more, "extended");
    EXPECT_EQ(hanread_test::reported_position(run.run.out), last_page) << more;
    EXPECT_EQ(run.frames.back(), end.frames.back()) << more;
  }
}

}  // namespace
