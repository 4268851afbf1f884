// bookmark.hrb against someone who plants things in the program's directory, and
// against many readers quitting at once: nothing is ever read through a link, new files
// are only as readable as they should be, and no save writes without the lock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "bookmark/bookmark.h"
#include "platform/settings.h"
#include "tests/bookmark/bookmark_files.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr uid_t kUser = 4321;
constexpr gid_t kGroup = 8765;

// A root-only file that looks like a whole list: read through a link, its records
// would be saved again in a file that others may read.
std::vector<TestRecord> secret_records() {
  std::vector<TestRecord> records;
  for (int slot = 0; slot < 10; ++slot) records.push_back({"SECRET" + std::to_string(slot), 77, 7, 0x5E});
  return records;
}

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Anything of the secret but the name this run looks up.
bool holds_secret(const Bytes& file) {
  const std::string text(file.begin(), file.end());
  for (int slot = 0; slot < 10; ++slot) {
    if (slot != 3 && text.find("SECRET" + std::to_string(slot)) != std::string::npos) return true;
  }
  return text.find('\x5E') != std::string::npos;
}

enum class Planted { kLinkToSecret, kUpperCaseLinkToSecret, kFifo, kDevice };

struct PlantCase {
  const char* label;
  Planted planted;
};

const PlantCase kPlantCases[] = {
    {"LinkToARootOnlyFile", Planted::kLinkToSecret},
    {"UpperCaseLinkFoundByTheLetterCaseLookup", Planted::kUpperCaseLinkToSecret},
    {"Fifo", Planted::kFifo},
    {"Device", Planted::kDevice},
};

void PrintTo(const PlantCase& plant, std::ostream* out) { *out << plant.label; }

class PlantedBookmarkTest : public BookmarkTest, public ::testing::WithParamInterface<PlantCase> {
 protected:
  std::string secret_path() const { return root_ + "/secret"; }

  // What the user who owns the program directory planted there.
  void plant(Planted planted) {
    write_file(secret_path(), list_image(secret_records()));
    ASSERT_EQ(chmod(secret_path().c_str(), 0600), 0);
    switch (planted) {
      case Planted::kLinkToSecret: fs::create_symlink(secret_path(), bookmark_path()); break;
      case Planted::kUpperCaseLinkToSecret: fs::create_symlink(secret_path(), program_dir_ + "/BOOKMARK.HRB"); break;
      case Planted::kFifo: ASSERT_EQ(mkfifo(bookmark_path().c_str(), 0666), 0); break;
      case Planted::kDevice: {
        // The null device, which reads as a short file: a node of its own for root.
        if (geteuid() != 0) GTEST_SKIP() << "only root makes device nodes";
        ASSERT_EQ(mknod(bookmark_path().c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        break;
      }
    }
  }
};

// Root runs the program in a user's directory where that user planted bookmark.hrb:
// the planted thing reads as no list, and the save puts a regular file of the user's
// in its place, holding nothing of what the link pointed at.
TEST_P(PlantedBookmarkTest, IsNoListAndIsReplacedByARegularFile) {
  plant(GetParam().planted);
  if (IsSkipped()) return;
  const bool as_root = geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(chown(program_dir_.c_str(), kUser, kGroup), 0);
  }
  const Bytes secret = read_file(secret_path());

  EXPECT_EQ(view_document("SECRET3", 77, 5), 0) << "a record of the secret was found";

  struct stat saved;
  ASSERT_EQ(lstat(bookmark_path().c_str(), &saved), 0);
  EXPECT_TRUE(S_ISREG(saved.st_mode));
  const Bytes file = read_file(bookmark_path());
  EXPECT_FALSE(holds_secret(file));
  EXPECT_EQ(std::string(file.begin(), file.begin() + 8), std::string("SECRET3\0", 8));
  EXPECT_EQ(read_file(secret_path()), secret);
  if (as_root) {
    EXPECT_EQ(saved.st_uid, kUser);
    EXPECT_EQ(saved.st_gid, kGroup);
  }
}

INSTANTIATE_TEST_SUITE_P(Planted, PlantedBookmarkTest, ::testing::ValuesIn(kPlantCases),
                         [](const ::testing::TestParamInfo<PlantCase>& info) { return info.param.label; });

// The mode a new file gets: beside the program as the umask allows (as any program's
// new file), in the state directory the user's alone whatever the umask.
TEST_F(BookmarkTest, NewFileIsPrivateInTheStateDirectoryAndAsTheUmaskAllowsBesideTheProgram) {
  const mode_t old_mask = umask(022);
  view_document("A.TXT", 10, 5);
  struct stat beside;
  ASSERT_EQ(stat(bookmark_path().c_str(), &beside), 0);
  EXPECT_EQ(beside.st_mode & 07777, 0644u);

  // A program directory that is not a directory sends the list to the state directory.
  const std::string state = root_ + "/state";
  const char* old_state_home = settings.state_home;
  settings.state_home = state.c_str();
  use_program_directory(root_ + "/no-such-program-directory");
  bookmark_choose_place();
  view_document("A.TXT", 10, 5);
  settings.state_home = old_state_home;
  umask(old_mask);
  bookmark_choose_place();

  struct stat in_state;
  ASSERT_EQ(stat((state + "/hanread/bookmark.hrb").c_str(), &in_state), 0);
  EXPECT_EQ(in_state.st_mode & 07777, 0600u);
}

// Root's first save in a directory that a user owns leaves a file that user can replace.
TEST_F(BookmarkTest, FileThatRootCreatesInAUsersDirectoryIsTheirs) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  ASSERT_EQ(chown(program_dir_.c_str(), kUser, kGroup), 0);

  view_document("A.TXT", 10, 5);

  struct stat saved;
  ASSERT_EQ(stat(bookmark_path().c_str(), &saved), 0);
  EXPECT_EQ(saved.st_uid, kUser);
  EXPECT_EQ(saved.st_gid, kGroup);
}

// Holds the update lock of a directory, as a run that is saving there does.
class HeldLock {
 public:
  explicit HeldLock(const std::string& directory) : fd_(open(directory.c_str(), O_RDONLY | O_DIRECTORY)) {
    EXPECT_EQ(flock(fd_, LOCK_EX), 0);
  }
  ~HeldLock() { release(); }
  void release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A save run in a child with its standard error going to a file, so that the test
// sees what it says while it waits.
struct WaitingSave {
  pid_t pid;
  std::string error_path;
};

WaitingSave start_save(const std::string& error_path) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    closefrom(STDERR_FILENO + 1);  // a copy of the held lock here would hold it for ever
    const int err = open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0 || dup2(err, STDERR_FILENO) < 0) _exit(127);
    int32_t start = 0;
    bookmark_lookup("A.TXT", 100, &start);
    bookmark_record_position(40);
    _exit(bookmark_save() == 0 ? 0 : 1);
  }
  return {pid, error_path};
}

int exit_status_of(pid_t pid) {
  int status = -1;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Each record of a list as "NAME SIZE POSITION" (a new name is written over the
// bytes of the record it replaces, so only what lies before its terminator counts).
std::vector<std::string> records_in(const Bytes& file) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at + kRecordBytes <= file.size(); at += kRecordBytes) {
    const char* name = reinterpret_cast<const char*>(file.data() + at);
    records.push_back(std::string(name, strnlen(name, 50)) + " " + std::to_string(get_le32(file, at + kSizeAt)) + " " +
                      std::to_string(get_le32(file, at + kPositionAt)));
  }
  return records;
}

// Polls the file until it holds text, for at most bound.
bool file_says(const std::string& path, const std::string& text, std::chrono::seconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    const Bytes bytes = read_file(path);
    if (std::string(bytes.begin(), bytes.end()).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

constexpr auto kMessageBound = std::chrono::seconds(20);
constexpr const char* kWaitingMessage = "waiting for another reader to save\u2026";

// A save that cannot have the lock waits for it however long it takes, says so after
// two seconds, and only then writes, reading what the holder left.
TEST_F(BookmarkTest, SaveWaitsForTheLockAsLongAsItTakesAndSaysSo) {
  const Bytes before = list_image({{"B.TXT", 300, 30, 0xBB}});
  write_file(bookmark_path(), before);
  HeldLock lock(program_dir_);
  const WaitingSave save = start_save(root_ + "/stderr");

  ASSERT_TRUE(file_says(save.error_path, kWaitingMessage, kMessageBound));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(read_file(bookmark_path()), before) << "written without the lock";
  lock.release();

  EXPECT_EQ(exit_status_of(save.pid), 0);
  std::vector<std::string> expected = {"A.TXT 100 40", "B.TXT 300 30"};
  expected.resize(10, " 0 0");
  EXPECT_EQ(records_in(read_file(bookmark_path())), expected);
}

// Ctrl-C while the save waits gives up: the old file stays, with a warning.
TEST_F(BookmarkTest, InterruptWhileWaitingForTheLockKeepsTheOldFile) {
  const Bytes before = list_image({{"B.TXT", 300, 30, 0xBB}});
  write_file(bookmark_path(), before);
  HeldLock lock(program_dir_);
  const WaitingSave save = start_save(root_ + "/stderr");
  ASSERT_TRUE(file_says(save.error_path, kWaitingMessage, kMessageBound));

  kill(save.pid, SIGINT);

  EXPECT_EQ(exit_status_of(save.pid), 1);
  lock.release();
  EXPECT_EQ(read_file(bookmark_path()), before);
  const Bytes error = read_file(save.error_path);
  EXPECT_THAT(std::string(error.begin(), error.end()), HasSubstr("bookmark.hrb could not be saved"));
  EXPECT_EQ(directory_entries(program_dir_), std::vector<std::string>{"bookmark.hrb"});
}

// The order in which saves renamed their file over bookmark.hrb, as process ids, read
// from the directory's rename events: the temporary file's name carries its writer's.
std::vector<pid_t> rename_order(int events_fd) {
  std::vector<pid_t> order;
  alignas(inotify_event) char buffer[64 * 1024];
  for (ssize_t length; (length = read(events_fd, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      if ((event->mask & IN_MOVED_FROM) != 0 && event->len > 0) {
        order.push_back(static_cast<pid_t>(std::atol(event->name + std::strlen(".bookmark.hrb."))));
      }
      p += sizeof(inotify_event) + event->len;
    }
  }
  return order;
}

std::string reader_document(pid_t pid) {
  std::string name = "D";
  name += std::to_string(pid);
  return name;
}

// N readers, each on a document of its own, quit together: whatever the order the
// lock gives them, bookmark.hrb ends with the records of the last ten to save, the
// last first, and none of them has to save without the lock or warn.
TEST_F(BookmarkTest, ManyReadersQuittingTogetherKeepTheLastTenToSave) {
  constexpr int kReaders = 1000;
  const int events = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(events, 0);
  ASSERT_GE(inotify_add_watch(events, program_dir_.c_str(), IN_MOVED_FROM), 0);
  int start_line[2];
  ASSERT_EQ(pipe(start_line), 0);
  const std::string warnings_path = root_ + "/warnings";
  const int warnings = open(warnings_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ASSERT_GE(warnings, 0);
  std::vector<pid_t> readers;
  std::fflush(nullptr);
  for (int n = 0; n < kReaders; ++n) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(start_line[1]);
      if (dup2(warnings, STDERR_FILENO) < 0) _exit(3);
      char go = 0;
      if (read(start_line[0], &go, 1) != 0) _exit(2);  // the parent closes its end: all go
      int32_t start = 0;
      bookmark_lookup(reader_document(getpid()).c_str(), 1000, &start);
      bookmark_record_position(getpid() % 1000);
      _exit(bookmark_save() == 0 ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    readers.push_back(pid);
  }
  close(start_line[0]);
  close(start_line[1]);
  close(warnings);
  int failed = 0;
  for (const pid_t pid : readers) failed += exit_status_of(pid) != 0;
  const std::vector<pid_t> order = rename_order(events);
  close(events);

  EXPECT_EQ(failed, 0);
  EXPECT_THAT(text_of(read_file(warnings_path)), Not(HasSubstr("Warning")));
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kReaders));
  std::vector<std::string> last_ten;
  for (auto pid = order.rbegin(); pid != order.rbegin() + 10; ++pid) {
    last_ten.push_back(reader_document(*pid) + " 1000 " + std::to_string(*pid % 1000));
  }
  EXPECT_EQ(records_in(read_file(bookmark_path())), last_ten);
}

}  // namespace
