// Hostile and unusual files given to the real program, headless: it never crashes or
// hangs, refuses what it cannot show before the screen changes, shows what a read
// delivers when the document changes under it, names a font file of the wrong size and
// draws with what it holds, and writes nothing but its own bookmark file, and that only
// by replacing it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_module.h"
#include "support/build_variant.h"
#include "tests/common/bookmark_layout.h"
#include "tests/common/program_run.h"

namespace {

using hanread_test::ProgramDir;
using hanread_test::reported_position;
using hanread_test::RunOptions;
using hanread_test::RunResult;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kNotFound = "Error : Docment File not found.\n";
constexpr const char* kSaving = "\nSaving Bookmark File.\n\n";
constexpr int kExitRefused = 2;
constexpr int kNoExit = -1;
constexpr auto kRunBound = std::chrono::seconds(60);
constexpr auto kPollStep = std::chrono::milliseconds(10);
constexpr int64_t kLargestDocument = INT32_MAX;  // a document position is signed 32-bit
constexpr int64_t kGiB = int64_t{1} << 30;
using hanread_test::kListBytes;
using hanread_test::kRecordBytes;

// Waits for a started program within a bound; one that does not end is killed and
// reported as kNoExit, so a hang fails the test instead of stopping the suite.
RunResult finish_within(hanread_test::RunningProgram* running) {
  if (running->input_fd >= 0) close(running->input_fd);
  running->input_fd = -1;
  const auto give_up = std::chrono::steady_clock::now() + kRunBound;
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(running->pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(kPollStep);
  }
  int result = kNoExit;
  if (done == running->pid) {
    result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  } else {
    kill(running->pid, SIGKILL);
    waitpid(running->pid, &status, 0);
  }
  return {result, hanread_test::read_file(running->out_path), hanread_test::read_file(running->err_path)};
}

RunResult run_within(const std::string& path, const RunOptions& options) {
  hanread_test::RunningProgram running;
  hanread_test::start_program(path, options, &running);
  return finish_within(&running);
}

// The program of this build, run from the program directory on one document.
RunResult view(const ProgramDir& dir, const std::string& document, const std::string& keys) {
  return run_within(dir.program_path(),
                    {.args = {document}, .env = {{"HANREAD_KEYS", keys}}, .working_dir = dir.path});
}

// Refused as a document that cannot be opened: status 1, and stderr quotes the name as
// typed with the reason.
void expect_refused_as_missing(const RunResult& run, const ProgramDir& dir, const std::string& typed,
                               const std::string& reason) {
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, kNotFound);
  EXPECT_EQ(run.err, "hanread: " + typed + ": " + reason + "\n");
  EXPECT_FALSE(hanread_test::file_exists(dir.bookmark_path()));
}

// A file of size bytes that holds nothing but a hole, except text written at offset.
void make_sparse(const std::string& path, int64_t size, int64_t text_at = 0, const std::string& text = "") {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  if (!text.empty()) {
    ASSERT_EQ(pwrite(fd, text.data(), text.size(), static_cast<off_t>(text_at)),
              static_cast<ssize_t>(text.size()));
  }
  close(fd);
}

// bookmark.hrb with one record: the document's name, size and last page.
std::string bookmark_with(const std::string& name, int64_t size, int64_t position) {
  std::string file(kListBytes, '\0');
  file.replace(0, name.size(), name);
  hanread_test::put_le32_field(&file, hanread_test::kSizeAt, size);
  hanread_test::put_le32_field(&file, hanread_test::kPositionAt, position);
  return file;
}

std::string lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + " of the last part\r\n";
  return text;
}

class HostileFiles : public ::testing::Test {
 protected:
  ProgramDir dir{build_variant::kProgramName};
  std::string in_dir(const std::string& name) const { return dir.path + "/" + name; }
};

// --- documents too large, and large ones near the limit ---

// A document position is signed 32-bit: 2 GiB and more cannot be paged through.
TEST_F(HostileFiles, DocumentOf2GiBOrMoreIsRefusedBeforeGraphicsMode) {
  // Without fonts a run that reached graphics mode would end there for want of them.
  std::remove(in_dir("eng6x12.fnt").c_str());
  for (const int64_t size : {3 * kGiB, kLargestDocument + 1}) {
    make_sparse(in_dir("HUGE.TXT"), size);
    hanread_test::TempDir snapshots;
    const RunResult run = run_within(
        dir.program_path(), {.args = {"huge.txt"},
                             .env = {{"HANREAD_KEYS", "down esc"}, {"HANREAD_SNAPSHOTS", snapshots.path}},
                             .working_dir = dir.path});
    EXPECT_EQ(run.status, kExitRefused) << size;
    EXPECT_THAT(run.err, HasSubstr("HUGE.TXT is too large"));
    EXPECT_THAT(run.err, Not(HasSubstr("font")));
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(hanread_test::file_exists(snapshots.path + "/0001.cga")) << "no page was shown";
    EXPECT_FALSE(hanread_test::file_exists(dir.bookmark_path()));
  }
}

// Peak memory of a run of the program, in KiB, measured in a child of its own so that
// nothing else this test ran counts.
struct MeasuredRun {
  int64_t position;
  long peak_kib;
};

MeasuredRun measured_view(const ProgramDir& dir, const std::string& document, const std::string& keys) {
  const RunResult child = hanread_test::run_in_child([&] {
    const RunResult run = view(dir, document, keys);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("%d %ld %lld\n", run.status, usage.ru_maxrss, static_cast<long long>(reported_position(run.out)));
  });
  int status = -1;
  long peak = 0;
  long long position = -1;
  EXPECT_EQ(std::sscanf(child.out.c_str(), "%d %ld %lld", &status, &peak, &position), 3) << child.out;
  EXPECT_EQ(status, 0);
  return {position, peak};
}

// Near the end of a document just under 2 GiB: paging to the last page and back works
// on positions close to the largest, and memory does not grow with the document.
TEST_F(HostileFiles, PagingNearTheEndOfADocumentJustUnder2GiB) {
  const std::string tail = lines(400);
  const int64_t tail_at = kLargestDocument - static_cast<int64_t>(tail.size());
  make_sparse(in_dir("BIG.TXT"), kLargestDocument, tail_at, tail);
  const int64_t start = kLargestDocument - 1500;  // where a bookmark left the reader
  const std::string bookmark = bookmark_with("BIG.TXT", kLargestDocument, start);
  const std::string downs = "down down down down down down down down down down down down ";
  const std::string runs[] = {downs + "esc", downs + "up esc", downs + "up down esc"};
  MeasuredRun measured[3];
  for (int i = 0; i < 3; ++i) {
    hanread_test::write_file(dir.bookmark_path(), bookmark);
    measured[i] = measured_view(dir, "big.txt", runs[i]);
  }
  const int64_t last_page = measured[0].position;
  EXPECT_GT(last_page, start);
  EXPECT_LT(last_page, kLargestDocument);
  EXPECT_GT(last_page, kLargestDocument - 600) << "the last page holds the last lines";
  EXPECT_LT(measured[1].position, last_page) << "Up from the last page";
  EXPECT_GE(measured[1].position, last_page - 2000);
  EXPECT_EQ(measured[2].position, last_page) << "Up then Down returns to the last page";

  // The same keys on a small document: the peak differs by far less than a window of
  // the document would need if it were held in memory.
  hanread_test::write_file(in_dir("SMALL.TXT"), tail);
  hanread_test::write_file(dir.bookmark_path(), bookmark_with("SMALL.TXT", tail.size(), 1000));
  const MeasuredRun small = measured_view(dir, "small.txt", runs[1]);
  constexpr long kFlatKiB = 4 * 1024;
  for (const MeasuredRun& big : measured) EXPECT_LT(big.peak_kib, small.peak_kib + kFlatKiB);
}

// --- a document that changes while it is open ---

struct Snapshots {
  hanread_test::TempDir dir;
  std::string frame(int number) const { return hanread_test::snapshot_path(dir.path, number); }
  // The frame is complete once the picture of it has been written too.
  bool wait_for(int number) const {
    std::string png = frame(number);
    png.replace(png.size() - 3, 3, "png");
    return hanread_test::wait_for_file(png) && hanread_test::wait_for_file(frame(number));
  }
};

// The first page the program shows for a document with these bytes.
std::string first_frame_of(const std::string& bytes) {
  ProgramDir other(build_variant::kProgramName);
  hanread_test::write_file(other.path + "/DOC.TXT", bytes);
  Snapshots shots;
  const RunResult run = run_within(other.program_path(), {.args = {"doc.txt"},
                                                          .env = {{"HANREAD_KEYS", "esc"},
                                                                  {"HANREAD_SNAPSHOTS", shots.dir.path}},
                                                          .working_dir = other.path});
  EXPECT_EQ(run.status, 0) << run.err;
  return hanread_test::read_file(shots.frame(1));
}

// Keys come from standard input one at a time, and the document is cut short and then
// grown between them: every page shows what the read at its position delivers.
TEST_F(HostileFiles, DocumentTruncatedAndGrownWhileOpen) {
  const std::string original = lines(200);
  const std::string kept = original.substr(0, 60);  // less than a page
  const std::string grown = kept + lines(300).substr(1000, 5000);
  const std::string doc = in_dir("DOC.TXT");
  hanread_test::write_file(doc, original);
  Snapshots shots;
  hanread_test::RunningProgram running;
  hanread_test::start_program(dir.program_path(),
                              {.args = {"doc.txt"}, .env = {{"HANREAD_SNAPSHOTS", shots.dir.path}},
                               .working_dir = dir.path},
                              &running);
  const auto press = [&](const std::string& key) {
    const std::string line = key + "\n";
    ASSERT_EQ(write(running.input_fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  };
  ASSERT_TRUE(shots.wait_for(1));
  ASSERT_EQ(truncate(doc.c_str(), static_cast<off_t>(kept.size())), 0);
  press("down");  // the next page lies behind the new end: empty
  ASSERT_TRUE(shots.wait_for(2));
  press("up");    // back over what is left
  ASSERT_TRUE(shots.wait_for(3));
  hanread_test::write_file(doc, grown);
  press("down");  // forward from the start, into the grown part
  ASSERT_TRUE(shots.wait_for(4));
  press("esc");
  const RunResult run = finish_within(&running);
  EXPECT_EQ(run.status, 0) << run.err;
  const int64_t last = reported_position(run.out);
  EXPECT_THAT(run.out, HasSubstr(hanread_test::position_report(last, original.size())));

  // Frames are compared whole; printing 16 KiB of pixels would tell nothing.
  EXPECT_TRUE(hanread_test::read_file(shots.frame(2)) == std::string(16384, '\0')) << "nothing to read there";
  EXPECT_TRUE(hanread_test::read_file(shots.frame(3)) == first_frame_of(kept)) << "the page after Up";
  ASSERT_GT(last, 0);
  ASSERT_LT(last, static_cast<int64_t>(grown.size()));
  EXPECT_TRUE(hanread_test::read_file(shots.frame(4)) == first_frame_of(grown.substr(last)))
      << "the page of the grown document";
}

// --- things that are not documents ---

TEST_F(HostileFiles, FifoIsRefusedWithoutWaitingForAWriter) {
  ASSERT_EQ(mkfifo(in_dir("PIPE").c_str(), 0644), 0);
  expect_refused_as_missing(view(dir, "pipe", "esc"), dir, "pipe", "Not a regular file");
}

TEST_F(HostileFiles, DirectoryIsRefused) {
  ASSERT_EQ(mkdir(in_dir("FOLDER").c_str(), 0755), 0);
  expect_refused_as_missing(view(dir, "folder", "esc"), dir, "folder", "Is a directory");
}

TEST_F(HostileFiles, EndlessDeviceIsRefused) {
  expect_refused_as_missing(view(dir, "/dev/zero", "esc"), dir, "/dev/zero", "Not a regular file");
}

// Root reads any file, so the run gives up root first where it has it.
TEST_F(HostileFiles, UnreadableFileIsRefused) {
  hanread_test::write_file(in_dir("SECRET.TXT"), "not for this user\n");
  ASSERT_EQ(chmod(in_dir("SECRET.TXT").c_str(), 0), 0);
  std::string program = dir.program_path();
  RunOptions options = {.args = {"secret.txt"}, .env = {{"HANREAD_KEYS", "esc"}}, .working_dir = dir.path};
  if (!hanread_test::run_unprivileged(&program, &options)) GTEST_SKIP() << "running as root without setpriv to give it up";
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  const RunResult run = run_within(program, options);
  if (hanread_test::unprivileged_run_not_started(run)) {
    GTEST_SKIP() << "the unprivileged user cannot reach the program directory";
  }
  expect_refused_as_missing(run, dir, "secret.txt", "Permission denied");
}

// --- font files of the wrong size ---

constexpr const char* kFontTestDocument = "Ab~\x7F \xB0\xA1\xC8\xFE\r\n";

struct FontCase {
  const char* file;
  std::size_t font_size;  // what the font takes
  std::size_t size;       // the first bytes of the built font, or more than all of it
};

void PrintTo(const FontCase& font, std::ostream* out) { *out << font.file << " of " << font.size << " bytes"; }

std::string font_bytes(const std::string& file, std::size_t size) {
  std::string bytes = hanread_test::read_file(hanread_test::bin_dir() + "/" + file);
  bytes.resize(size, '\x55');
  return bytes;
}

struct ShownPage {
  RunResult run;
  std::string frame;
};

// The first page of a document of one-byte and Hangul characters, shown with the
// built fonts but for one font file, which holds these bytes.
ShownPage shown_with_font(const std::string& file, const std::string& bytes) {
  ProgramDir other(build_variant::kProgramName);
  hanread_test::write_file(other.path + "/" + file, bytes);
  hanread_test::write_file(other.path + "/DOC.TXT", kFontTestDocument);
  Snapshots shots;
  RunResult run = run_within(other.program_path(), {.args = {"doc.txt"},
                                                    .env = {{"HANREAD_KEYS", "esc"},
                                                            {"HANREAD_SNAPSHOTS", shots.dir.path}},
                                                    .working_dir = other.path});
  return {run, hanread_test::read_file(shots.frame(1))};
}

class WrongSizeFont : public ::testing::TestWithParam<FontCase> {};

// The program says which file is wrong and how long it is, then draws as the file
// gives it: a short one as if zeros filled it up, a long one as its first bytes.
TEST_P(WrongSizeFont, IsNamedWithItsSizeAndUsedAsFarAsItGoes) {
  const FontCase font = GetParam();
  const ShownPage shown = shown_with_font(font.file, font_bytes(font.file, font.size));
  EXPECT_EQ(shown.run.status, 0) << shown.run.err;
  EXPECT_THAT(shown.run.err, HasSubstr(std::string(font.file) + " is " + std::to_string(font.size) + " bytes"));
  EXPECT_THAT(shown.run.err, HasSubstr("not " + std::to_string(font.font_size)));
  EXPECT_THAT(shown.run.out, HasSubstr(hanread_test::position_report(0, std::string(kFontTestDocument).size())));

  std::string as_drawn = font_bytes(font.file, std::min(font.size, font.font_size));
  as_drawn.resize(font.font_size, '\0');
  const ShownPage expected = shown_with_font(font.file, as_drawn);
  EXPECT_EQ(expected.run.err, "") << "a font of the right size is taken without a word";
  EXPECT_TRUE(shown.frame == expected.frame) << "the page as the short-file rule draws it";
}

INSTANTIATE_TEST_SUITE_P(Cases, WrongSizeFont,
                         ::testing::Values(FontCase{"eng6x12.fnt", 3072, 0}, FontCase{"eng6x12.fnt", 3072, 100},
                                           FontCase{"eng6x12.fnt", 3072, 3071}, FontCase{"eng6x12.fnt", 3072, 3073},
                                           FontCase{"kor10x12.fnt", 56400, 0},
                                           FontCase{"kor10x12.fnt", 56400, 56399}),
                         [](const ::testing::TestParamInfo<FontCase>& info) {
                           return std::string(info.param.file[0] == 'e' ? "Eng" : "Kor") +
                                  std::to_string(info.param.size);
                         });

// --- the bookmark file and the program directory ---

// The save replaces a link named bookmark.hrb with a file of its own; whatever the link
// pointed at is left byte for byte, and a dangling link creates nothing.
TEST_F(HostileFiles, BookmarkFileThatIsALinkIsReplacedNotWrittenThrough) {
  hanread_test::TempDir elsewhere;
  const std::string target = elsewhere.path + "/precious";
  const std::string precious = bookmark_with("DOC.TXT", 5, 0) + "and more bytes than a list";
  hanread_test::write_file(target, precious);
  const std::string missing = elsewhere.path + "/missing";
  hanread_test::write_file(in_dir("DOC.TXT"), "hello\n");
  for (const std::string& link_to : {target, missing}) {
    std::remove(dir.bookmark_path().c_str());
    ASSERT_EQ(symlink(link_to.c_str(), dir.bookmark_path().c_str()), 0);
    const RunResult run = view(dir, "doc.txt", "esc");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr(hanread_test::position_report(0, 6)));
    struct stat info;
    ASSERT_EQ(lstat(dir.bookmark_path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link itself was replaced";
    EXPECT_EQ(info.st_size, kListBytes);
  }
  EXPECT_EQ(hanread_test::read_file(target), precious);
  EXPECT_FALSE(hanread_test::file_exists(missing));
}

// The temporary files of the bookmark file's saves in the program directory.
std::vector<std::string> temporary_files(const ProgramDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    const std::string name = entry.path().filename();
    if (name.starts_with(".bookmark.hrb.") && name.ends_with(".tmp")) names.push_back(name);
  }
  return names;
}

// A run killed at the rename of its save leaves its temporary file; the next save
// removes it, since no process of that id is left.
TEST_F(HostileFiles, TemporaryFileOfAKilledSaveIsRemovedByTheNextSave) {
  constexpr const char* kStrace = "/usr/bin/strace";
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  hanread_test::write_file(in_dir("DOC.TXT"), "hello\n");
  const std::string before = bookmark_with("OTHER.TXT", 7, 3);
  hanread_test::write_file(dir.bookmark_path(), before);
  constexpr const char* kRenames = "rename,renameat,renameat2";
  const RunResult killed = run_within(
      kStrace, {.args = {"-o", "/dev/null", "-e", std::string("trace=") + kRenames, "-e",
                         std::string("inject=") + kRenames + ":signal=KILL", dir.program_path(), "doc.txt"},
                .env = {{"HANREAD_KEYS", "esc"}},
                .working_dir = dir.path});
  constexpr int kKilled = 128 + SIGKILL;
  if (killed.status != kKilled) GTEST_SKIP() << "strace cannot trace here: " << killed.err;
  ASSERT_EQ(temporary_files(dir).size(), 1u) << "the kill came between the temporary file and the rename";
  EXPECT_EQ(hanread_test::read_file(dir.bookmark_path()), before);

  const RunResult next = view(dir, "doc.txt", "esc");
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_THAT(temporary_files(dir), ::testing::IsEmpty());
  const std::string saved = hanread_test::read_file(dir.bookmark_path());
  EXPECT_EQ(saved.substr(0, 8), std::string("DOC.TXT\0", 8));
  EXPECT_EQ(saved.substr(kRecordBytes, 10), std::string("OTHER.TXT\0", 10));
}

// True when a read-only bind mount of path can be made in a mount namespace of its own.
bool read_only_mounts_work(const std::string& path) {
  const RunResult probe = run_within("/usr/bin/unshare", {.args = {"-m", "sh", "-c",
                                                                   "mount --bind \"$0\" \"$0\" && "
                                                                   "mount -o remount,bind,ro \"$0\" && "
                                                                   "! touch \"$0/probe\" 2>/dev/null",
                                                                   path}});
  return probe.status == 0 && !hanread_test::file_exists(path + "/probe");
}

// The program in its directory made read-only: as root through a read-only bind mount
// in a private mount namespace (chmod does not stop root), else by chmod. The user's
// state directory lies inside it, so that no save can succeed.
RunResult view_read_only(const ProgramDir& dir, const std::string& document, const std::string& keys) {
  const std::pair<std::string, std::string> state_home = {"XDG_STATE_HOME", dir.path + "/state"};
  if (geteuid() != 0) {
    chmod(dir.path.c_str(), 0555);
    const RunResult run = run_within(
        dir.program_path(), {.args = {document}, .env = {{"HANREAD_KEYS", keys}, state_home}, .working_dir = dir.path});
    chmod(dir.path.c_str(), 0700);
    return run;
  }
  return run_within("/usr/bin/unshare",
                    {.args = {"-m", "sh", "-c",
                              "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && "
                              "exec \"$0/$1\" \"$2\"",
                              dir.path, dir.program, document},
                     .env = {{"HANREAD_KEYS", keys}, state_home},
                     .working_dir = dir.path});
}

TEST_F(HostileFiles, ReadOnlyProgramDirectoryWarnsAndReportsAsUsual) {
  if (geteuid() == 0 && (access("/usr/bin/unshare", X_OK) != 0 || !read_only_mounts_work(dir.path))) {
    GTEST_SKIP() << "running as root where no read-only bind mount can be made";
  }
  const std::string document = lines(100);
  hanread_test::write_file(in_dir("DOC.TXT"), document);
  const std::string before = bookmark_with("OTHER.TXT", 7, 3);
  hanread_test::write_file(dir.bookmark_path(), before);
  const RunResult run = view_read_only(dir, "doc.txt", "down esc");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr(kSaving));
  const int64_t position = reported_position(run.out);
  EXPECT_GT(position, 0);
  EXPECT_THAT(run.out, HasSubstr(hanread_test::position_report(position, document.size())));
  EXPECT_THAT(run.err, HasSubstr("Warning: the bookmark file"));
  EXPECT_EQ(hanread_test::read_file(dir.bookmark_path()), before) << "the old file stays";
  std::string leftovers;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    const std::string name = entry.path().filename();
    const bool font = std::find(std::begin(hanread_test::kFontNames), std::end(hanread_test::kFontNames), name) !=
                      std::end(hanread_test::kFontNames);
    const bool module = std::find(std::begin(kModuleFiles), std::end(kModuleFiles), name) != std::end(kModuleFiles);
    if (name != dir.program && !module && !font && name != "DOC.TXT" && name != "bookmark.hrb") {
      leftovers += name + " ";
    }
  }
  EXPECT_EQ(leftovers, "") << "nothing else was written";
}

struct ClosedDescriptor {
  const char* name;
  const char* redirection;
};

// A descriptor of 0-2 closed at start-up is taken by /dev/null, not by the next file
// the program opens: without input the run ends as at the end of input, without
// output it still ends normally.
TEST_F(HostileFiles, ClosedStandardDescriptorsAreOpenedOnDevNull) {
  hanread_test::write_file(in_dir("DOC.TXT"), "A short document.\r\n");
  const ClosedDescriptor cases[] = {{"input", "<&-"}, {"output", ">&-"}, {"error", "2>&-"}, {"all", "<&- >&- 2>&-"}};
  for (const ClosedDescriptor& c : cases) {
    const RunResult run = run_within(
        "/bin/sh", {.args = {"-c", "exec \"$0\" doc.txt " + std::string(c.redirection), dir.program_path()},
                    .env = {{"HANREAD_VIDEO", "none"}},
                    .working_dir = dir.path});
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    if (std::string(c.name) == "input") {
      EXPECT_THAT(run.out, HasSubstr(hanread_test::position_report(0, 19))) << c.name;
    }
  }
}

}  // namespace
