/*
 * Builds bookmark.hrb images in memory, moves them to and from disk, and gives each test a program
 * directory of its own that is removed afterwards. record_image lays out one record and list_image
 * joins records into a whole list. The fixture points the global program_path_parts at its
 * directory and owns the global recent_list between SetUp and TearDown. A session runs in a fixed
 * order: lookup, record the position, save. run_in_child isolates a body whose process state must
 * not leak into the test runner.
 */
#include "tests/bookmark/bookmark_files.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bookmark/bookmark.h"
#include "support/data_path.h"

namespace fs = std::filesystem;

namespace {

// With the two 4-byte numbers a record comes to 50 + 4 + 4 + 36 = 94 bytes.
constexpr std::size_t kNameBytes = 50;
constexpr std::size_t kReservedBytes = 36;
constexpr uid_t kUnprivilegedId = 65534;

std::string read_text(const std::string& path) {
  const Bytes bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// Overwrites four existing bytes, lowest first, so at + 4 must not exceed the size: -2 becomes FE
// FF FF FF.
void put_le32(Bytes* bytes, std::size_t at, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  (*bytes)[at] = static_cast<uint8_t>(bits);
  (*bytes)[at + 1] = static_cast<uint8_t>(bits >> 8);
  (*bytes)[at + 2] = static_cast<uint8_t>(bits >> 16);
  (*bytes)[at + 3] = static_cast<uint8_t>(bits >> 24);
}

int32_t get_le32(const Bytes& bytes, std::size_t at) {
  const uint32_t bits = uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 |
                        uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 3]} << 24;
  return static_cast<int32_t>(bits);
}

Bytes record_image(const TestRecord& record) {
  Bytes bytes(kRecordBytes, 0);
  std::copy_n(record.name.begin(), std::min(record.name.size(), kNameBytes), bytes.begin());
  put_le32(&bytes, kSizeAt, record.size);
  put_le32(&bytes, kPositionAt, record.position);
  std::fill_n(bytes.begin() + kReservedAt, kReservedBytes, record.reserved_fill);
  return bytes;
}

Bytes list_image(const std::vector<TestRecord>& records) {
  Bytes bytes;
  for (const TestRecord& record : records) {
    const Bytes one = record_image(record);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  // Pads with zeros, and also cuts off whatever lies beyond the tenth record.
  bytes.resize(kListBytes, 0);
  return bytes;
}

// A file that cannot be opened gives empty bytes, the same as an empty file.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

bool path_exists(const std::string& path) {
  std::error_code error;
  // The link itself is examined, so a dangling link counts as existing.
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

std::vector<std::string> directory_entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string make_temporary_directory() {
  // mkdtemp replaces the six X in place, so this string becomes the result.
  std::string pattern = ::testing::TempDir() + "hanread-bookmark-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << pattern;
    return {};
  }
  return pattern;
}

void remove_tree(const std::string& path) {
  std::error_code error;
  // A link to a directory is not followed: only the link goes, its target stays. Permissions are
  // added before listing, since a locked directory could not be read or emptied.
  if (fs::is_directory(fs::symlink_status(path, error))) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
    for (const auto& entry : fs::directory_iterator(path, error)) {
      remove_tree(entry.path().string());
    }
  }
  fs::remove(path, error);
}

void BookmarkTest::SetUp() {
  root_ = make_temporary_directory();
  ASSERT_FALSE(root_.empty());
  program_dir_ = root_ + "/program";
  ASSERT_TRUE(fs::create_directory(program_dir_));
  use_program_directory(program_dir_);
  recent_list = new RecentList;
}

void BookmarkTest::TearDown() {
  delete recent_list;
  recent_list = nullptr;
  remove_tree(root_);
}

void BookmarkTest::use_program_directory(const std::string& directory) {
  program_path_parts = PathParts{};
  split_program_path(&program_path_parts, (directory + "/hanread").c_str());
}

int32_t BookmarkTest::open_document(const std::string& name, int32_t file_size) {
  // Comes back as -1 if the lookup leaves it untouched.
  int32_t start = -1;
  EXPECT_EQ(bookmark_lookup(name.c_str(), file_size, &start), 0);
  return start;
}

int32_t BookmarkTest::view_document(const std::string& name, int32_t file_size,
                                    int32_t final_position) {
  const int32_t start = open_document(name, file_size);
  EXPECT_EQ(bookmark_record_position(final_position), 0);
  EXPECT_EQ(bookmark_save(), 0);
  return start;
}

ChildResult run_in_child(const std::function<int()>& body) {
  const std::string directory = make_temporary_directory();
  const std::string out_path = directory + "/stdout";
  const std::string err_path = directory + "/stderr";
  // Text still buffered here would be copied by fork and written a second time by the child's
  // flush.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) {
      _exit(127);
    }
    const int status = body();
    std::fflush(nullptr);
    // _exit skips exit handlers and static destructors inherited from the test runner, and does
    // not flush, hence the flush before it.
    _exit(status);
  }
  int wait_status = 0;
  ChildResult result{-1, {}, {}};
  if (child > 0 && waitpid(child, &wait_status, 0) == child && WIFEXITED(wait_status)) {
    result.status = WEXITSTATUS(wait_status);
  }
  result.standard_output = read_text(out_path);
  result.standard_error = read_text(err_path);
  remove_tree(directory);
  return result;
}

bool drop_root_privileges() {
  if (geteuid() != 0) return true;
  // Groups go first and the user last, because after setuid the process may no longer change its
  // groups.
  return setgroups(0, nullptr) == 0 && setgid(kUnprivilegedId) == 0 &&
         setuid(kUnprivilegedId) == 0 && geteuid() == kUnprivilegedId;
}
