// The bookmark file across runs of the real programs, headless, from a temporary
// program directory: a document opens again where the last run stopped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "support/build_variant.h"
#include "tests/common/bookmark_layout.h"
#include "tests/common/program_run.h"

namespace {

namespace fs = std::filesystem;
using hanread_test::ProgramDir;
using hanread_test::read_file;
using hanread_test::RunOptions;
using hanread_test::run_program;
using hanread_test::RunResult;
using hanread_test::write_file;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kLinesPerPage = build_variant::kNativeSize ? 14 : 7;
// Lines of two letters and LF: every page takes the same number of bytes.
constexpr long kPageBytes = kLinesPerPage * 3;
constexpr int kPages = 5;

std::string document_of(int pages) {
  std::string text;
  for (int line = 0; line < pages * kLinesPerPage; ++line) {
    text += std::string{static_cast<char>('A' + line % 26), static_cast<char>('a' + line % 26), '\n'};
  }
  return text;
}

class BookmarkRun : public ::testing::Test {
 protected:
  RunResult view(const std::string& program_path, const std::string& keys) {
    return run_program(program_path,
                       {.args = {"doc.txt"}, .env = {{"HANREAD_KEYS", keys}}, .working_dir = dir.path});
  }
  RunResult view(const std::string& keys) { return view(dir.program_path(), keys); }

  ProgramDir dir{build_variant::kProgramName};
  const std::string document = document_of(kPages);
  const long size = static_cast<long>(document.size());
};

TEST_F(BookmarkRun, ReopensWhereTheLastRunStopped) {
  write_file(dir.path + "/doc.txt", document);
  const RunResult first = view("down down esc");
  ASSERT_THAT(first.out, EndsWith(hanread_test::position_report(2 * kPageBytes, size)));

  // ESC at once: the run stayed on the page it opened at.
  const RunResult second = view("esc");
  EXPECT_EQ(second.status, 0);
  EXPECT_THAT(second.out, EndsWith(hanread_test::position_report(2 * kPageBytes, size)));

  // And paging goes on from there.
  EXPECT_THAT(view("down esc").out, EndsWith(hanread_test::position_report(3 * kPageBytes, size)));
}

TEST_F(BookmarkRun, ChangedSizeOpensAtTheFirstPage) {
  write_file(dir.path + "/doc.txt", document);
  ASSERT_THAT(view("down down esc").out, EndsWith(hanread_test::position_report(2 * kPageBytes, size)));

  write_file(dir.path + "/doc.txt", document + "Zz\n");
  EXPECT_THAT(view("esc").out, EndsWith(hanread_test::position_report(0, size + 3)));
}

TEST_F(BookmarkRun, BothProgramsKeepTheSameBookmarks) {
  const std::string other = build_variant::kNativeSize ? "hanread" : "hanread-native";
  fs::copy_file(hanread_test::bin_dir() + "/" + other, dir.path + "/" + other);
  write_file(dir.path + "/doc.txt", document);
  ASSERT_THAT(view("down esc").out, EndsWith(hanread_test::position_report(kPageBytes, size)));

  EXPECT_THAT(view(dir.path + "/" + other, "esc").out, EndsWith(hanread_test::position_report(kPageBytes, size)));
}

// A save that fails changes neither the output nor the exit status: the warning goes
// to standard error and what was there is left alone. Here bookmark.hrb is a
// directory, which reads as no bookmark file and cannot be renamed over.
TEST_F(BookmarkRun, FailedSaveWarnsOnStandardErrorOnly) {
  write_file(dir.path + "/doc.txt", document);
  fs::create_directory(dir.bookmark_path());
  write_file(dir.bookmark_path() + "/keep", "kept");

  const RunResult run = view("down down esc");

  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, EndsWith("\nSaving Bookmark File.\n\n" + hanread_test::position_report(2 * kPageBytes, size)));
  EXPECT_THAT(run.err, HasSubstr("Warning: the bookmark file "));
  EXPECT_EQ(read_file(dir.bookmark_path() + "/keep"), "kept");
}

// Under a file-size limit (ulimit -f) the save fails like on a full disk. SIGXFSZ must
// not kill the program halfway through it, which would leave the temporary file behind
// and never print the report.
TEST_F(BookmarkRun, FileSizeLimitFailsTheSaveWithoutEndingTheRun) {
  write_file(dir.path + "/doc.txt", document);
  constexpr rlim_t kBelowTheBookmarkFile = 600;
  const RunResult limited = hanread_test::run_in_child([&] {
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{kBelowTheBookmarkFile, kBelowTheBookmarkFile};
    setrlimit(RLIMIT_FSIZE, &limit);
    const RunResult run = view("down esc");
    const bool reported = run.out.ends_with(hanread_test::position_report(kPageBytes, size));
    const bool warned = run.err.find("Warning: the bookmark file ") != std::string::npos;
    std::printf("status %d reported %d warned %d", run.status, reported, warned);
  });
  EXPECT_EQ(limited.out, "status 0 reported 1 warned 1");
  for (const auto& entry : fs::directory_iterator(dir.path)) {
    EXPECT_NE(entry.path().filename(), "bookmark.hrb");
    EXPECT_NE(entry.path().extension(), ".tmp") << "temporary file left behind: " << entry.path();
  }
}

// The names in the first slots of a bookmark file.
std::string name_in_slot(const std::string& file, int slot) {
  using hanread_test::kRecordBytes;
  return file.size() < (slot + 1) * kRecordBytes ? "" : std::string(file.c_str() + slot * kRecordBytes);
}

// A sanitizer build's leak checker cannot work under strace, and would end the run.
const std::pair<std::string, std::string> kNoLeakCheckUnderATracer = {"ASAN_OPTIONS", "detect_leaks=0"};

struct QuittingRun {
  std::string path;
  RunOptions options;
};

// Starts the runs, each with snapshots of its own, and once each shows its first page
// (by then it has read the bookmark file), gives them all Down and Esc at once. Returns
// how each ended.
std::vector<RunResult> quit_together(std::vector<QuittingRun> runs) {
  std::vector<hanread_test::TempDir> shots(runs.size());
  std::vector<hanread_test::RunningProgram> running(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    runs[i].options.env.emplace_back("HANREAD_SNAPSHOTS", shots[i].path);
    hanread_test::start_program(runs[i].path, runs[i].options, &running[i]);
  }
  for (const hanread_test::TempDir& shot : shots) EXPECT_TRUE(hanread_test::wait_for_file(shot.path + "/0001.png"));
  const std::string keys = "down\nesc\n";
  for (const hanread_test::RunningProgram& run : running) {
    EXPECT_EQ(write(run.input_fd, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  std::vector<RunResult> results;
  for (hanread_test::RunningProgram& run : running) results.push_back(hanread_test::finish_program(&run));
  return results;
}

// Two runs on different documents that quit at the same moment: each save adds its
// record to what the other saved, whichever comes second.
TEST_F(BookmarkRun, TwoRunsQuittingTogetherKeepBothRecords) {
  const std::string names[] = {"a.txt", "b.txt"};
  for (const std::string& name : names) write_file(dir.path + "/" + name, document);
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    std::remove(dir.bookmark_path().c_str());
    std::vector<QuittingRun> runs;
    for (const std::string& name : names) runs.push_back({dir.program_path(), {.args = {name}, .working_dir = dir.path}});
    for (const RunResult& finished : quit_together(runs)) {
      ASSERT_EQ(finished.status, 0) << finished.err;
      ASSERT_THAT(finished.out, EndsWith(hanread_test::position_report(kPageBytes, size)));
    }
    const std::string file = read_file(dir.bookmark_path());
    const std::string front[] = {name_in_slot(file, 0), name_in_slot(file, 1)};
    EXPECT_TRUE((front[0] == "A.TXT" && front[1] == "B.TXT") || (front[0] == "B.TXT" && front[1] == "A.TXT"))
        << "round " << round << ": " << front[0] << ", " << front[1];
  }
}

// Where the user's state directory is, and where its bookmark file is expected, below
// the user's home.
struct PlaceCase {
  const char* label;
  const char* state_home;  // $XDG_STATE_HOME below the home, or as it is when relative
  const char* expected_directory;
};

const PlaceCase kPlaceCases[] = {
    {"StateHomeGiven", "/mine/state", "/mine/state/hanread"},
    {"StateHomeUnset", "", "/.local/state/hanread"},
    {"StateHomeRelativeIsIgnored", "relative/state", "/.local/state/hanread"},
};

void PrintTo(const PlaceCase& place, std::ostream* out) { *out << place.label; }

// A copy installed where its users cannot write, as under /usr or /opt: each user's
// list is kept in their own state directory, made private to them.
class InstalledForAllUsers : public BookmarkRun, public ::testing::WithParamInterface<PlaceCase> {
 protected:
  void SetUp() override {
    write_file(dir.path + "/doc.txt", document);
    // The program's directory is root's (or this user's, made read-only), the home the user's.
    ASSERT_EQ(chmod(dir.path.c_str(), geteuid() == 0 ? 0755 : 0555), 0);
    ASSERT_EQ(chmod(home.path.c_str(), 0755), 0);
    if (geteuid() == 0) {
      ASSERT_EQ(chown(home.path.c_str(), hanread_test::kUnprivilegedUser, hanread_test::kUnprivilegedUser), 0);
    }
  }
  void TearDown() override { chmod(dir.path.c_str(), 0700); }

  RunResult view_as_user(const std::string& keys) {
    const PlaceCase& place = GetParam();
    const std::string state_home = place.state_home[0] == '/' ? home.path + place.state_home : place.state_home;
    std::string program = dir.program_path();
    RunOptions options = {.args = {"doc.txt"},
                          .env = {{"HANREAD_KEYS", keys}, {"HOME", home.path}, {"XDG_STATE_HOME", state_home}},
                          .working_dir = dir.path};
    if (!hanread_test::run_unprivileged(&program, &options)) return {-1, "", "no setpriv to give up root"};
    const RunResult run = run_program(program, options);
    if (hanread_test::unprivileged_run_not_started(run)) return {-1, "", "the unprivileged user cannot reach the program"};
    return run;
  }

  hanread_test::TempDir home;
};

TEST_P(InstalledForAllUsers, KeepsTheListInTheUsersStateDirectory) {
  const RunResult first = view_as_user("down down esc");
  if (first.status == -1) GTEST_SKIP() << first.err;
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_THAT(first.out, EndsWith(hanread_test::position_report(2 * kPageBytes, size)));
  EXPECT_EQ(first.err, "") << "no warning: the list was saved";

  const std::string directory = home.path + GetParam().expected_directory;
  const std::string file = read_file(directory + "/bookmark.hrb");
  EXPECT_EQ(file.size(), 940u);
  EXPECT_EQ(name_in_slot(file, 0), "DOC.TXT");
  for (std::string made = directory; made != home.path; made = fs::path(made).parent_path()) {
    struct stat info;
    ASSERT_EQ(stat(made.c_str(), &info), 0) << made;
    EXPECT_EQ(info.st_mode & 07777, 0700u) << made << " is private to the user";
  }
  EXPECT_FALSE(hanread_test::file_exists(dir.bookmark_path())) << "nothing beside the program";

  EXPECT_THAT(view_as_user("esc").out, EndsWith(hanread_test::position_report(2 * kPageBytes, size)))
      << "the next run finds it";
}

INSTANTIATE_TEST_SUITE_P(Cases, InstalledForAllUsers, ::testing::ValuesIn(kPlaceCases),
                         [](const ::testing::TestParamInfo<PlaceCase>& info) { return info.param.label; });

// Wherever the user can write beside the program, the list stays there.
TEST_F(BookmarkRun, WritableProgramDirectoryStaysTheFirstChoice) {
  write_file(dir.path + "/doc.txt", document);
  hanread_test::TempDir state;
  const RunResult run = run_program(dir.program_path(), {.args = {"doc.txt"},
                                                         .env = {{"HANREAD_KEYS", "down esc"},
                                                                 {"XDG_STATE_HOME", state.path}},
                                                         .working_dir = dir.path});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(name_in_slot(read_file(dir.bookmark_path()), 0), "DOC.TXT");
  EXPECT_FALSE(hanread_test::file_exists(state.path + "/hanread/bookmark.hrb"));
}

// Two chapters of one name in two folders, read by the real program from each folder in
// turn: each opens again where it was left, though bookmark.hrb has one record for both.
TEST_F(BookmarkRun, SameNamedFilesInTwoFoldersKeepTheirOwnPlaces) {
  hanread_test::TempDir state;
  const std::string folders[] = {dir.path + "/one", dir.path + "/two"};
  // The second opens at first at the name's record in bookmark.hrb, the first's.
  const std::string first_keys[] = {"down down esc", "home down esc"};
  const long pages[] = {2, 1};
  for (const std::string& folder : folders) {
    fs::create_directory(folder);
    write_file(folder + "/novel.txt", document);
  }
  const auto read_in = [&](int folder, const std::string& keys) {
    return run_program(dir.program_path(), {.args = {"novel.txt"},
                                            .env = {{"HANREAD_KEYS", keys}, {"XDG_STATE_HOME", state.path}},
                                            .working_dir = folders[folder]});
  };
  for (int folder = 0; folder < 2; ++folder) ASSERT_EQ(read_in(folder, first_keys[folder]).status, 0);

  for (int folder = 0; folder < 2; ++folder) {
    const RunResult again = read_in(folder, "esc");
    EXPECT_EQ(again.err, "");
    EXPECT_THAT(again.out, EndsWith(hanread_test::position_report(pages[folder] * kPageBytes, size))) << folder;
  }
}

// Readers quitting together on a disk whose every fsync takes 300 ms: each save waits
// its turn however long, so both stores keep every reader's record.
TEST_F(BookmarkRun, ReadersQuittingTogetherOnASlowDiskKeepEveryRecord) {
  constexpr const char* kStrace = "/usr/bin/strace";
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "no strace";
  constexpr int kReaders = 10;
  hanread_test::TempDir state;
  std::vector<QuittingRun> runs;
  for (int n = 0; n < kReaders; ++n) {
    const std::string name = "doc" + std::to_string(n) + ".txt";
    write_file(dir.path + "/" + name, document);
    runs.push_back({kStrace,
                    {.args = {"-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                              "inject=fsync:delay_enter=300000", dir.program_path(), name},
                     .env = {{"XDG_STATE_HOME", state.path}, kNoLeakCheckUnderATracer},
                     .working_dir = dir.path}});
  }
  for (const RunResult& finished : quit_together(runs)) {
    EXPECT_EQ(finished.status, 0);
    EXPECT_THAT(finished.err, Not(HasSubstr("Warning")));
  }

  const std::string file = read_file(dir.bookmark_path());
  std::set<std::string> in_list;
  for (int slot = 0; slot < kReaders; ++slot) in_list.insert(name_in_slot(file, slot));
  EXPECT_EQ(in_list.size(), static_cast<std::size_t>(kReaders)) << "records lost";
  const std::string places = read_file(state.path + "/hanread/places");
  for (int n = 0; n < kReaders; ++n) {
    EXPECT_THAT(places, HasSubstr("/doc" + std::to_string(n) + ".txt\n")) << "place lost";
  }
}

// Another user on the machine watches the program's directory for the temporary file
// of a private list and tries to read it while it is written (every write made slow).
TEST_F(BookmarkRun, TheTemporaryFileOfAPrivateListIsNeverReadableByOthers) {
  constexpr const char* kStrace = "/usr/bin/strace";
  if (geteuid() != 0 || access(kStrace, X_OK) != 0) GTEST_SKIP() << "needs root and strace";
  write_file(dir.path + "/doc.txt", document);
  write_file(dir.bookmark_path(), std::string(940, '\0'));
  ASSERT_EQ(chmod(dir.bookmark_path().c_str(), 0600), 0);
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  std::fflush(nullptr);
  const pid_t racer = fork();
  if (racer == 0) {
    close(stop[1]);
    const uid_t user = hanread_test::kUnprivilegedUser;
    if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(100);
    bool seen = false;
    bool read = false;
    pollfd stopped{stop[0], POLLIN, 0};
    while (poll(&stopped, 1, 0) == 0) {
      std::error_code ignored;
      for (const auto& entry : fs::directory_iterator(dir.path, ignored)) {
        const std::string name = entry.path().filename();
        if (!name.starts_with(".bookmark.hrb.") || !name.ends_with(".tmp")) continue;
        seen = true;
        const int fd = open(entry.path().c_str(), O_RDONLY);
        read = read || fd >= 0;
        if (fd >= 0) close(fd);
      }
    }
    _exit((seen ? 1 : 0) | (read ? 2 : 0));
  }
  close(stop[0]);
  const RunResult run = run_program(kStrace, {.args = {"-qq", "-o", "/dev/null", "-e", "trace=write", "-e",
                                                       "inject=write:delay_enter=300000", dir.program_path(), "doc.txt"},
                                              .env = {{"HANREAD_KEYS", "down esc"}, kNoLeakCheckUnderATracer},
                                              .working_dir = dir.path});
  close(stop[1]);
  int status = 0;
  ASSERT_EQ(waitpid(racer, &status, 0), racer);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "1: the temporary file was seen and could not be read";
}

}  // namespace
