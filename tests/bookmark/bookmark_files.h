// What the bookmark tests share: bookmark.hrb images built byte by byte from the file
// layout (independently of the code under test), and a fixture that gives every test a
// fresh program directory, a recent-documents list and the sessions the driver runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/common/bookmark_layout.h"

using Bytes = std::vector<uint8_t>;

using hanread_test::kListBytes;
using hanread_test::kPositionAt;
using hanread_test::kRecordBytes;
using hanread_test::kReservedAt;
using hanread_test::kSizeAt;

// A record as the file holds it. The name fills its 50 bytes (no terminator when it is
// 50 bytes long), zeros behind it; all 36 reserved bytes are reserved_fill.
struct TestRecord {
  std::string name;
  int32_t size;
  int32_t position;
  uint8_t reserved_fill;
};

Bytes record_image(const TestRecord& record);
// Ten records; missing ones are empty slots (all zero).
Bytes list_image(const std::vector<TestRecord>& records);

void put_le32(Bytes* bytes, std::size_t at, int32_t value);
int32_t get_le32(const Bytes& bytes, std::size_t at);

Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& bytes);
bool path_exists(const std::string& path);
// The names in a directory, sorted.
std::vector<std::string> directory_entries(const std::string& directory);

// A fresh directory under the test temporary directory; its path has no trailing slash.
std::string make_temporary_directory();
// Removes a tree, whatever permissions its directories were given.
void remove_tree(const std::string& path);

class BookmarkTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The program's directory becomes directory: the data files are looked for there.
  void use_program_directory(const std::string& directory);
  std::string bookmark_path() const { return program_dir_ + "/bookmark.hrb"; }

  // One run of the viewer on a document: the lookup, then the position of the last
  // page shown. Returns the start position.
  int32_t open_document(const std::string& name, int32_t file_size);
  // open_document, stop at final_position and save; returns the start position.
  int32_t view_document(const std::string& name, int32_t file_size, int32_t final_position);

  std::string root_;         // removed after the test
  std::string program_dir_;  // inside root_
};

// Runs body in a forked child, with its standard output and standard error going to
// files; returns the child's exit status, or -1 when it did not exit normally.
struct ChildResult {
  int status;
  std::string standard_output;
  std::string standard_error;
};
ChildResult run_in_child(const std::function<int()>& body);

// For a child that must be refused what root would be allowed: gives up root for the
// unprivileged user when running as root. False when that is not possible.
bool drop_root_privileges();
inline constexpr int kChildCannotDropRoot = 77;
