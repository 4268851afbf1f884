// A bookmark file that anything may have written: a record of the document whose size
// matches but whose position lies outside the document. Opening there would show a
// blank page, keep the forward keys from moving and report a share below 0 or above 100;
// the document opens at its first page instead. (Found by bookmark_fuzz.)
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "bookmark/bookmark.h"
#include "support/data_path.h"
#include "tests/common/program_run.h"

namespace {

constexpr int32_t kDocumentSize = 3000;
constexpr const char* kDocumentName = "NOTES.TXT";

// Ten records as the file holds them, the document's in slot 3.
std::string bookmark_file_with(int32_t position) {
  std::string file(kRecentListFileSize, '\0');
  std::string record(kBookmarkRecordSize, '\0');
  record.replace(0, std::string(kDocumentName).size(), kDocumentName);
  for (int i = 0; i < 4; ++i) {
    record[50 + i] = static_cast<char>(static_cast<uint32_t>(kDocumentSize) >> (8 * i));
    record[54 + i] = static_cast<char>(static_cast<uint32_t>(position) >> (8 * i));
  }
  file.replace(3 * kBookmarkRecordSize, kBookmarkRecordSize, record);
  return file;
}

struct Stored {
  int32_t position;
  int32_t start;
};

const Stored kStored[] = {
    {0, 0},
    {1, 1},
    {kDocumentSize - 1, kDocumentSize - 1},
    {kDocumentSize, 0},  // the end of the document: no page starts there
    {kDocumentSize + 1, 0},
    {INT32_MAX, 0},
    {-1, 0},
    {INT32_MIN, 0},
};

TEST(HostileBookmark, PositionOutsideTheDocumentOpensTheFirstPage) {
  hanread_test::TempDir dir;
  split_program_path(&program_path_parts, (dir.path + "/hanread").c_str());
  RecentList list;
  recent_list = &list;
  for (const Stored& stored : kStored) {
    hanread_test::write_file(dir.path + "/" + kBookmarkFileName, bookmark_file_with(stored.position));
    int32_t start = -2;
    bookmark_lookup(kDocumentName, kDocumentSize, &start);
    EXPECT_EQ(start, stored.start) << "stored " << stored.position;
    EXPECT_EQ(list.slots[0].position, stored.start) << "stored " << stored.position;
    EXPECT_EQ(list.slots[0].size, kDocumentSize);
  }
  recent_list = nullptr;
}

}  // namespace
