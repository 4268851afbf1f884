/*
 * Checks file access by DOS-style names on a file system that tells upper from lower case. The
 * fixture builds a small tree in a temporary directory, and the tests open its files through other
 * spellings, then read, write, seek or ask for the failure reason. Most lookups go through
 * content_opened_as, which turns an open and a read into one comparable string.
 */
#include "platform/dos_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/common/program_run.h"

namespace {

using hanread_test::read_file;
using hanread_test::TempDir;
using hanread_test::write_file;

// The content of the file that name opens, or "(none)".
std::string content_opened_as(const std::string& name) {
  DosFile* file = dos_open(name.c_str(), DosOpenMode::kReadBinary);
  if (file == nullptr) return "(none)";
  char buffer[64] = {};
  // With an item size of 1 the returned count is a number of bytes, so it gives the string's
  // length directly.
  const std::size_t n = dos_read(buffer, 1, sizeof buffer, file);
  dos_close(file);
  return std::string(buffer, n);
}

class DosOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.path + "/Sub/deeper");
    write_file(dir.path + "/doc.txt", "doc");
    write_file(dir.path + "/Sub/deeper/Note.Txt", "note");
    // Three names that differ only in case; they need a case-sensitive file system to exist side
    // by side.
    write_file(dir.path + "/AB", "upper");
    write_file(dir.path + "/ab", "lower");
    write_file(dir.path + "/aB", "mixed");
  }
  std::string at(const std::string& name) const { return dir.path + "/" + name; }
  TempDir dir;
};

TEST_F(DosOpen, MatchesEveryComponentWithoutCase) {
  const struct {
    std::string name;
    std::string content;
  } cases[] = {
      {"doc.txt", "doc"},
      {"DOC.TXT", "doc"},
      {"SUB/DEEPER/NOTE.TXT", "note"},
      {"sub\\Deeper\\note.txt", "note"},  // both separators
      {"SUB\\DEEPER/NOTE.TXT", "note"},
      {"SUB/./DEEPER/../DEEPER/NOTE.TXT", "note"},
      {"DOC.TX", "(none)"},
      {"MISSING/DOC.TXT", "(none)"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_opened_as(at(c.name)), c.content) << c.name;
}

TEST_F(DosOpen, ExactSpellingWinsElseTheFirstInByteOrder) {
  EXPECT_EQ(content_opened_as(at("AB")), "upper");
  EXPECT_EQ(content_opened_as(at("ab")), "lower");
  EXPECT_EQ(content_opened_as(at("aB")), "mixed");
  // No file has this spelling, so byte order decides: 'A' is 0x41 and 'a' is 0x61, which puts "AB"
  // ahead of both others.
  EXPECT_EQ(content_opened_as(at("Ab")), "upper");  // "AB" < "aB" < "ab"
}

TEST_F(DosOpen, RelativeNamesStartInTheCurrentDirectory) {
  // The current directory belongs to the whole process, so it is put back before the fixture
  // removes the temporary one.
  const std::string here = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  EXPECT_EQ(content_opened_as("SUB/DEEPER/NOTE.TXT"), "note");
  EXPECT_EQ(content_opened_as("DOC.TXT"), "doc");
  std::filesystem::current_path(here);
}

TEST_F(DosOpen, RefusesWhatIsNotARegularFileForReading) {
  // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a plain
  // blocking open would stall the test.
  ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
  EXPECT_EQ(dos_open(at("SUB").c_str(), DosOpenMode::kReadBinary), nullptr);
  EXPECT_EQ(dos_open(at("PIPE").c_str(), DosOpenMode::kReadBinary), nullptr);  // and does not hang
  EXPECT_EQ(dos_open("", DosOpenMode::kReadBinary), nullptr);
}

struct Failure {
  std::string name;
  DosOpenMode mode;
  const char* reason;
};

// Each failure leaves its own reason, whatever failed before it.
TEST_F(DosOpen, SaysWhyItFailed) {
  ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
  // Neighbouring rows mostly expect different reasons, so one left over from the previous failure
  // would not match. The pipe's text is no system error message, since opening a pipe is not an
  // error to the system.
  const Failure failures[] = {
      {at("missing.txt"), DosOpenMode::kReadBinary, "No such file or directory"},
      {at("sub"), DosOpenMode::kReadBinary, "Is a directory"},
      {at("pipe"), DosOpenMode::kReadBinary, "Not a regular file"},
      {"", DosOpenMode::kReadBinary, "No such file or directory"},
      {at("doc.txt/inside"), DosOpenMode::kReadBinary, "Not a directory"},
      {at("no/such/dir/out"), DosOpenMode::kWriteBinary, "No such file or directory"},
      {at("sub"), DosOpenMode::kWriteBinary, "Is a directory"},
  };
  for (const Failure& failure : failures) {
    EXPECT_EQ(dos_open(failure.name.c_str(), failure.mode), nullptr) << failure.name;
    EXPECT_STREQ(dos_open_failure(), failure.reason) << failure.name;
  }
}

TEST_F(DosOpen, WritesAndSeeks) {
  DosFile* out = dos_open(at("SUB/NEW.HRB").c_str(), DosOpenMode::kWriteBinary);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(dos_write("0123456789", 1, 10, out), 10u);
  EXPECT_EQ(dos_close(out), 0);
  // The existing directory was found as "Sub" despite the request for "SUB", while the new file
  // keeps the spelling it was asked for.
  EXPECT_EQ(read_file(at("Sub/NEW.HRB")), "0123456789");

  out = dos_open(at("sub/new.hrb").c_str(), DosOpenMode::kWriteBinary);  // the existing file
  ASSERT_NE(out, nullptr);
  dos_write("xy", 1, 2, out);
  dos_close(out);
  // Two bytes remain of the ten, so opening for writing emptied the file found under the other
  // spelling instead of creating a second one.
  EXPECT_EQ(read_file(at("Sub/NEW.HRB")), "xy");

  DosFile* in = dos_open(at("DOC.TXT").c_str(), DosOpenMode::kReadBinary);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(dos_seek(in, 0, DosSeekOrigin::kEnd), 0);
  EXPECT_EQ(dos_tell(in), 3);
  EXPECT_EQ(dos_seek(in, 1, DosSeekOrigin::kStart), 0);
  char c[2] = {};
  EXPECT_EQ(dos_read(c, 1, 2, in), 2u);
  EXPECT_EQ(std::string(c, 2), "oc");
  EXPECT_EQ(dos_read(c, 1, 2, in), 0u);  // past the end
  dos_close(in);
}

// A sparse file of 3 GiB: its size must come out whole, not wrapped to 32 bits.
TEST_F(DosOpen, TellsSizesOfTwoGibibytesAndMore) {
  // 3 << 30 is 3221225472, above the signed 32-bit maximum of 2147483647; wrapped it would read as
  // -1073741824. The braces make the shift itself happen in 64 bits.
  constexpr int64_t kSize = int64_t{3} << 30;
  const int fd = open(at("big").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // Sets the length without writing any data, so the test need not fill 3 GiB.
  ASSERT_EQ(ftruncate(fd, kSize), 0);
  close(fd);
  DosFile* in = dos_open(at("BIG").c_str(), DosOpenMode::kReadBinary);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(dos_seek(in, 0, DosSeekOrigin::kEnd), 0);
  EXPECT_EQ(dos_tell(in), kSize);
  dos_close(in);
}

}  // namespace
