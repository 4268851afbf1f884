// Saving and reading bookmark.hrb when the file system does not play along: the old
// file must survive a failed save byte for byte, the failure must be reported once on
// standard error (never on standard output), and anything that is not a readable
// regular file must read as no bookmark file at all.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "bookmark/bookmark.h"
#include "tests/bookmark/bookmark_files.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

constexpr int kSaveFailed = 10;
constexpr int kSaveSucceeded = 11;

std::vector<TestRecord> ten_documents() {
  std::vector<TestRecord> records;
  for (int slot = 0; slot < 10; ++slot) {
    records.push_back({"OLD" + std::to_string(slot) + ".TXT", 500 + slot, 50 + slot,
                       static_cast<uint8_t>(0x11 * slot)});
  }
  return records;
}

// Slots 1 to 9 of the file all zero: the lookup found no list to start from.
bool only_slot_zero_used(const Bytes& file) {
  return file.size() == kListBytes &&
         std::all_of(file.begin() + kRecordBytes, file.end(), [](uint8_t b) { return b == 0; });
}

void expect_one_warning(const std::string& standard_error) {
  EXPECT_THAT(standard_error, HasSubstr("Warning: the bookmark file "));
  EXPECT_THAT(standard_error, HasSubstr("bookmark.hrb could not be saved"));
  EXPECT_EQ(std::count(standard_error.begin(), standard_error.end(), '\n'), 1) << standard_error;
}

class BookmarkSaveTest : public BookmarkTest {
 protected:
  // One run in a child process that first applies restrict (a limit, fewer rights).
  ChildResult run_restricted(const std::function<bool()>& restrict) {
    return run_in_child([&] {
      if (!restrict()) return kChildCannotDropRoot;
      int32_t start = 0;
      bookmark_lookup("OLD3.TXT", 503, &start);
      bookmark_record_position(999);
      return bookmark_save() == -1 ? kSaveFailed : kSaveSucceeded;
    });
  }

  // A failed save leaves the directory as it was: the old file, no temporary file.
  void expect_untouched(const Bytes& old_file, const ChildResult& child) {
    EXPECT_EQ(child.status, kSaveFailed);
    EXPECT_EQ(read_file(bookmark_path()), old_file);
    EXPECT_THAT(directory_entries(program_dir_), ElementsAre("bookmark.hrb"));
    expect_one_warning(child.standard_error);
    EXPECT_EQ(child.standard_output, "");
  }
};

TEST_F(BookmarkSaveTest, ReadOnlyProgramDirectoryKeepsTheOldFile) {
  // Root writes into a directory whatever its mode, so the child gives up root first.
  const Bytes old_file = list_image(ten_documents());
  write_file(bookmark_path(), old_file);
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(program_dir_, fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);

  const ChildResult child = run_restricted(drop_root_privileges);

  if (child.status == kChildCannotDropRoot) GTEST_SKIP() << "cannot give up root here";
  expect_untouched(old_file, child);
}

TEST_F(BookmarkSaveTest, FullDiskKeepsTheOldFile) {
  const Bytes old_file = list_image(ten_documents());
  write_file(bookmark_path(), old_file);

  // The limit lets part of the 940 bytes through, then refuses the rest.
  const ChildResult child = run_restricted([] {
    const rlimit limit{500, 500};
    return signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &limit) == 0;
  });

  expect_untouched(old_file, child);
  EXPECT_THAT(child.standard_error, HasSubstr(std::strerror(EFBIG)));
}

TEST_F(BookmarkSaveTest, UnreadableReadOnlyFileIsMissingAndKept) {
  const Bytes old_file = list_image(ten_documents());
  write_file(bookmark_path(), old_file);
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(program_dir_, fs::perms::all);
  fs::permissions(bookmark_path(), fs::perms::none);

  // The child reports what the lookup saw through its exit status.
  const ChildResult child = run_in_child([] {
    if (!drop_root_privileges()) return kChildCannotDropRoot;
    int32_t start = -1;
    bookmark_lookup("OLD3.TXT", 503, &start);
    const bool empty_list = start == 0 && recent_list->slots[1].name[0] == '\0';
    if (bookmark_save() != -1) return kSaveSucceeded;
    return empty_list ? kSaveFailed : 1;
  });

  if (child.status == kChildCannotDropRoot) GTEST_SKIP() << "cannot give up root here";
  expect_untouched(old_file, child);
}

TEST_F(BookmarkSaveTest, ProgramDirectoryThatIsAFileFailsWithAWarning) {
  const std::string not_a_directory = root_ + "/plain-file";
  write_file(not_a_directory, {1, 2, 3});
  use_program_directory(not_a_directory);

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(open_document("A.TXT", 10), 0);
  EXPECT_EQ(bookmark_save(), -1);
  const std::string standard_error = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  expect_one_warning(standard_error);
  EXPECT_THAT(standard_error, HasSubstr(not_a_directory + "/bookmark.hrb"));
  EXPECT_EQ(read_file(not_a_directory), Bytes({1, 2, 3}));
}

TEST_F(BookmarkSaveTest, DirectoryNamedLikeTheFileIsMissingAndKept) {
  fs::create_directory(bookmark_path());
  write_file(bookmark_path() + "/inside", {7});

  testing::internal::CaptureStderr();
  EXPECT_EQ(open_document("A.TXT", 10), 0);
  EXPECT_EQ(bookmark_save(), -1);
  expect_one_warning(testing::internal::GetCapturedStderr());

  EXPECT_EQ(read_file(bookmark_path() + "/inside"), Bytes({7}));
  EXPECT_THAT(directory_entries(program_dir_), ElementsAre("bookmark.hrb"));
}

TEST_F(BookmarkSaveTest, DeviceCountsAsMissing) {
  // Random bytes would make ten non-empty records if the device were read.
  fs::create_symlink("/dev/urandom", bookmark_path());

  EXPECT_EQ(view_document("A.TXT", 10, 5), 0);

  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(bookmark_path())));
  EXPECT_TRUE(only_slot_zero_used(read_file(bookmark_path())));
}

// A link is never read through either: it may point at anything (see the hostile tests).
TEST_F(BookmarkSaveTest, SymbolicLinkIsReplacedNotWrittenThrough) {
  const std::string elsewhere = root_ + "/elsewhere.hrb";
  const Bytes linked = list_image(ten_documents());
  write_file(elsewhere, linked);
  fs::create_symlink(elsewhere, bookmark_path());

  EXPECT_EQ(view_document("OLD3.TXT", 503, 7), 0) << "the lookup read through the link";

  EXPECT_EQ(read_file(elsewhere), linked);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(bookmark_path())));
  EXPECT_EQ(get_le32(read_file(bookmark_path()), kPositionAt), 7);
  EXPECT_TRUE(only_slot_zero_used(read_file(bookmark_path())));
}

TEST_F(BookmarkSaveTest, ReplacedFileKeepsItsPermissionsAndLeavesNothingBehind) {
  write_file(bookmark_path(), list_image(ten_documents()));
  const fs::perms chosen = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(bookmark_path(), chosen);

  EXPECT_EQ(view_document("OLD3.TXT", 503, 7), 53);

  EXPECT_EQ(fs::status(bookmark_path()).permissions(), chosen);
  EXPECT_THAT(directory_entries(program_dir_), ElementsAre("bookmark.hrb"));
}

// A process id that no process has: a child that has ended and been reaped.
pid_t gone_process() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// A save killed before its rename leaves ".bookmark.hrb.PID.N.tmp" behind. The next save
// removes those of processes that are gone (and of this one, which has none open), and
// nothing else: a live process may be just about to rename its own.
TEST_F(BookmarkSaveTest, SaveRemovesTemporaryFilesOfProcessesThatAreGone) {
  const std::string gone = std::to_string(gone_process());
  const std::string live = "1";  // init outlives the test
  const std::string self = std::to_string(getpid());
  const std::vector<std::string> stale = {".bookmark.hrb." + gone + ".0.tmp", ".bookmark.hrb." + gone + ".17.tmp",
                                          ".bookmark.hrb." + self + ".3.tmp"};
  const std::vector<std::string> kept = {
      ".bookmark.hrb." + live + ".0.tmp",   ".bookmark.hrb." + gone + ".tmp",     ".bookmark.hrb.x" + gone + ".0.tmp",
      ".bookmark.hrb." + gone + ".0.tmp~", ".bookmark.hrb." + gone + ".0.TMP",   ".bookmark.hrb.-" + gone + ".0.tmp",
      ".other.hrb." + gone + ".0.tmp",      "bookmark.hrb." + gone + ".0.tmp",    ".bookmark.hrbx." + gone + ".0.tmp"};
  for (const std::string& name : stale) write_file(program_dir_ + "/" + name, {1});
  for (const std::string& name : kept) write_file(program_dir_ + "/" + name, {2});

  EXPECT_EQ(view_document("A.TXT", 10, 5), 0);

  std::vector<std::string> expected = kept;
  expected.push_back("bookmark.hrb");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(directory_entries(program_dir_), expected);
}

// Root saving a user's list leaves it theirs: owner, group and mode stay.
TEST_F(BookmarkSaveTest, SaveByRootKeepsTheOwnerGroupAndModeOfTheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  constexpr uid_t kUser = 4321;
  constexpr gid_t kGroup = 8765;
  constexpr mode_t kMode = 0604;
  write_file(bookmark_path(), list_image(ten_documents()));
  ASSERT_EQ(chown(bookmark_path().c_str(), kUser, kGroup), 0);
  ASSERT_EQ(chmod(bookmark_path().c_str(), kMode), 0);

  EXPECT_EQ(view_document("OLD3.TXT", 503, 7), 53);

  struct stat saved;
  ASSERT_EQ(stat(bookmark_path().c_str(), &saved), 0);
  EXPECT_EQ(saved.st_uid, kUser);
  EXPECT_EQ(saved.st_gid, kGroup);
  EXPECT_EQ(saved.st_mode & 07777, kMode);
  EXPECT_EQ(get_le32(read_file(bookmark_path()), kPositionAt), 7);
}

}  // namespace
