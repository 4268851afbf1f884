/*
 * Checks how a program's own path is split into drive, directory, name and extension, and how the
 * drive and directory are then joined with a data file's name. A table drives the ordinary splits,
 * and separate cases pin the buffer limits from both sides. The joining cases take their parts
 * from a real split, so they depend on both functions agreeing.
 */
#include "support/data_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Split {
  const char* path;
  const char* drive;
  const char* dir;
  const char* name;
  const char* ext;
  uint16_t flags;
};

// Blanks in front are skipped, either slash ends a directory, and slashes stay as written. Names
// are cut to eight characters and extensions to a dot and three, so "hanread-native" gives
// "hanread-" and ".longext" gives ".lon". The dot in "/opt/v1.2/" starts no extension.
const Split kSplits[] = {
    {"C:\\HANREAD\\HANREAD.EXE", "C:", "\\HANREAD\\", "HANREAD", ".EXE",
     kPathHasDrive | kPathHasDirectory | kPathHasName | kPathHasExtension},
    {"/usr/lib/hanread/hanread", "", "/usr/lib/hanread/", "hanread", "", kPathHasDirectory | kPathHasName},
    {"  A:PROG.EXE", "A:", "", "PROG", ".EXE", kPathHasDrive | kPathHasName | kPathHasExtension},
    {"hanread", "", "", "hanread", "", kPathHasName},
    {"dir/sub\\prog.longext", "", "dir/sub\\", "prog", ".lon", kPathHasDirectory | kPathHasName | kPathHasExtension},
    {"/opt/v1.2/hanread-native", "", "/opt/v1.2/", "hanread-", "", kPathHasDirectory | kPathHasName},
    {"/bin/", "", "/bin/", "", "", kPathHasDirectory},
    {"1:x", "", "", "1:x", "", kPathHasName},  // a drive is a letter
    {"C:*.TXT", "C:", "", "*", ".TXT", kPathHasDrive | kPathHasName | kPathHasExtension | kPathHasWildcards},
};

TEST(SplitProgramPath, SplitsInTheDosManner) {
  for (const Split& split : kSplits) {
    PathParts parts;
    ASSERT_EQ(split_program_path(&parts, split.path), 0) << split.path;
    EXPECT_STREQ(parts.drive, split.drive) << split.path;
    EXPECT_STREQ(parts.dir, split.dir) << split.path;
    EXPECT_STREQ(parts.name, split.name) << split.path;
    EXPECT_STREQ(parts.ext, split.ext) << split.path;
    EXPECT_EQ(parts.flags, split.flags) << split.path;
  }
}

TEST(SplitProgramPath, RefusesADirectoryThatDoesNotFit) {
  const std::string path = "/" + std::string(kPathBufferSize, 'd') + "/hanread";
  PathParts parts;
  EXPECT_EQ(split_program_path(&parts, path.c_str()), -1);
  EXPECT_STREQ(parts.dir, "");
  EXPECT_STREQ(parts.drive, "");
}

TEST(SplitProgramPath, KeepsALongestDirectory) {
  // Two slashes and kPathBufferSize - 3 letters make kPathBufferSize - 1 characters, which leaves
  // one byte for the terminating null.
  const std::string dir = "/" + std::string(kPathBufferSize - 3, 'd') + "/";
  ASSERT_EQ(dir.size(), kPathBufferSize - 1);
  PathParts parts;
  EXPECT_EQ(split_program_path(&parts, (dir + "hanread").c_str()), 0);
  EXPECT_EQ(parts.dir, dir);
}

TEST(MakeDataPath, JoinsDriveDirectoryAndName) {
  PathParts parts;
  split_program_path(&parts, "C:\\HANREAD\\HANREAD.EXE");
  char out[kPathBufferSize];
  EXPECT_EQ(make_data_path(&parts, out, sizeof out, "eng6x12.fnt"), 0);
  EXPECT_STREQ(out, "C:\\HANREAD\\eng6x12.fnt");

  // The same parts are used again, so the split must clear the earlier drive and directory.
  split_program_path(&parts, "hanread");
  EXPECT_EQ(make_data_path(&parts, out, sizeof out, "bookmark.hrb"), 0);
  EXPECT_STREQ(out, "bookmark.hrb");
}

TEST(MakeDataPath, RefusesAPathThatDoesNotFitAndNeverCuts) {
  PathParts parts;
  split_program_path(&parts, "/lib/hanread/hanread");
  const std::string joined = "/lib/hanread/kor10x12.fnt";
  char out[64];
  // The joined path has 25 characters: 26 bytes hold it with its null, while 25 are refused and
  // the earlier result is emptied.
  EXPECT_EQ(make_data_path(&parts, out, joined.size() + 1, "kor10x12.fnt"), 0);
  EXPECT_EQ(out, joined);
  EXPECT_EQ(make_data_path(&parts, out, joined.size(), "kor10x12.fnt"), -1);
  EXPECT_STREQ(out, "");
}

}  // namespace
