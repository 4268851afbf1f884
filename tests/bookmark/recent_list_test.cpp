// The recent-documents list through whole runs: bookmark.hrb as found, one lookup, the
// last page shown, one save, and bookmark.hrb as left behind, compared byte for byte.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "bookmark/bookmark.h"
#include "tests/bookmark/bookmark_files.h"

namespace {

constexpr int32_t kLastPageShown = 4321;

// What a test finds in the program directory: ten records whose size, position and
// reserved bytes tell their slot apart (size 1000 + slot, position 100 + slot, reserved
// bytes 0xA0 + slot). Their names are longer than most new names, so that a new name
// written over slot 0 shows which bytes it leaves.
std::vector<TestRecord> records_named(std::vector<std::string> names) {
  std::vector<TestRecord> records;
  for (int slot = 0; slot < 10; ++slot) {
    records.push_back({names[slot], 1000 + slot, 100 + slot, static_cast<uint8_t>(0xA0 + slot)});
  }
  return records;
}

std::vector<std::string> standard_names() {
  std::vector<std::string> names;
  for (int slot = 0; slot < 10; ++slot) names.push_back("DOCUMENT" + std::to_string(slot) + ".TXT");
  return names;
}

std::vector<std::string> standard_names_with(int slot, const std::string& name) {
  std::vector<std::string> names = standard_names();
  names[slot] = name;
  return names;
}

enum class FileState { kMissing, kWhole, kShort, kLong };

const std::vector<int> kNewDocumentOrder = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
const std::vector<int> kUnchangedOrder = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
const std::vector<int> kSlotFourFirst = {4, 0, 1, 2, 3, 5, 6, 7, 8, 9};

const std::string k49 = "abcdefghij0123456789abcdefghij0123456789abcdefghi";
const std::string k49Upper = "ABCDEFGHIJ0123456789ABCDEFGHIJ0123456789ABCDEFGHI";
const std::string k50 = k49 + "x";
const std::string k79 = k49 + "-and-thirty-more-characters-here";

struct ListCase {
  const char* label;
  FileState file;
  std::vector<std::string> names;  // of the ten records in the file
  std::string document;            // as typed
  int32_t file_size;
  int32_t expected_start;
  // Afterwards slot k holds the record that was in slot order[k] (with the document's
  // size and last position in slot 0)...
  std::vector<int> order;
  // ...and, for a document new to the list, this name written over slot 0's name.
  std::optional<std::string> new_name;
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.label; }

const ListCase kListCases[] = {
    {"FirstRun", FileState::kMissing, standard_names(), "readme.txt", 500, 0, kNewDocumentOrder,
     "README.TXT"},
    {"EleventhDocumentPushesSlotNineOut", FileState::kWhole, standard_names(), "new.txt", 500, 0,
     kNewDocumentOrder, "NEW.TXT"},
    {"SlotFourMovesToTheFront", FileState::kWhole, standard_names(), "DOCUMENT4.TXT", 1004, 104,
     kSlotFourFirst, {}},
    {"AlreadyInSlotZero", FileState::kWhole, standard_names(), "DOCUMENT0.TXT", 1000, 100,
     kUnchangedOrder, {}},
    {"ChangedSizeStartsAtTheFirstPage", FileState::kWhole, standard_names(), "DOCUMENT4.TXT", 2222, 0,
     kSlotFourFirst, {}},
    {"LowerCaseFindsUpperCase", FileState::kWhole, standard_names(), "document4.txt", 1004, 104,
     kSlotFourFirst, {}},
    {"HighBytesCompareUnchanged", FileState::kWhole, standard_names_with(4, "\xE7\xF1\xB0\xA1.TXT"),
     "\xE7\xF1\xB0\xA1.txt", 1004, 104, kSlotFourFirst, {}},
    {"HighBytesAreNotCaseFolded", FileState::kWhole, standard_names_with(4, "\xC7\xD1.TXT"),
     "\xE7\xF1.txt", 1004, 0, kNewDocumentOrder, "\xE7\xF1.TXT"},
    {"BareNameAndPathAreTwoEntries", FileState::kWhole, standard_names_with(4, "LETTER.TXT"),
     "docs/letter.txt", 1004, 0, kNewDocumentOrder, "DOCS/LETTER.TXT"},
    {"SameBareNameSameSizeSharesTheEntry", FileState::kWhole, standard_names_with(4, "LETTER.TXT"),
     "letter.txt", 1004, 104, kSlotFourFirst, {}},
    {"TwoSlotsWithTheNameTakeTheLater", FileState::kWhole,
     [] {
       std::vector<std::string> names = standard_names_with(3, "TWIN.TXT");
       names[7] = "TWIN.TXT";
       return names;
     }(),
     "twin.txt", 1007, 107, {7, 0, 1, 2, 3, 4, 5, 6, 8, 9}, {}},
    {"ShortFileCountsAsMissing", FileState::kShort, standard_names(), "DOCUMENT4.TXT", 1004, 0,
     kNewDocumentOrder, "DOCUMENT4.TXT"},
    {"LongFileIsReadAndCutTo940", FileState::kLong, standard_names(), "DOCUMENT4.TXT", 1004, 104,
     kSlotFourFirst, {}},
    {"Name49Fits", FileState::kWhole, standard_names(), k49, 1, 0, kNewDocumentOrder, k49Upper},
    {"Name50KeepsItsFirst49", FileState::kWhole, standard_names(), k50, 1, 0, kNewDocumentOrder,
     k49Upper},
    {"Name79KeepsItsFirst49", FileState::kWhole, standard_names(), k79, 1, 0, kNewDocumentOrder,
     k49Upper},
    {"Name79FindsItsRecord", FileState::kWhole, standard_names_with(4, k49Upper), k79, 1004, 104,
     kSlotFourFirst, {}},
    // A record written by other means with no terminator in its name field: the lookup
    // stays inside the field and the record matches nothing.
    {"UnterminatedNameNeverMatches", FileState::kWhole, standard_names_with(4, k49Upper + "X"),
     k49Upper + "X", 1004, 0, kNewDocumentOrder, k49Upper},
};

Bytes file_contents(FileState state, const Bytes& whole) {
  Bytes bytes = whole;
  if (state == FileState::kShort) bytes.resize(kListBytes - 1);
  if (state == FileState::kLong) bytes.resize(kListBytes + 60, 0x5A);
  return bytes;
}

// The list the lookup works from: a missing or short file gives ten empty slots.
Bytes list_seen(FileState state, const Bytes& whole) {
  return state == FileState::kWhole || state == FileState::kLong ? whole : Bytes(kListBytes, 0);
}

Bytes expected_after_save(const ListCase& c, const Bytes& seen) {
  Bytes expected;
  for (int from : c.order) {
    expected.insert(expected.end(), seen.begin() + from * kRecordBytes,
                    seen.begin() + (from + 1) * kRecordBytes);
  }
  if (c.new_name) {
    std::copy(c.new_name->begin(), c.new_name->end(), expected.begin());
    expected[c.new_name->size()] = 0;
  }
  put_le32(&expected, kSizeAt, c.file_size);
  put_le32(&expected, kPositionAt, kLastPageShown);
  return expected;
}

class RecentListTest : public BookmarkTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(RecentListTest, OneRunLeavesTheExpectedFile) {
  const ListCase& c = GetParam();
  const Bytes whole = list_image(records_named(c.names));
  if (c.file != FileState::kMissing) write_file(bookmark_path(), file_contents(c.file, whole));

  EXPECT_EQ(view_document(c.document, c.file_size, kLastPageShown), c.expected_start);

  EXPECT_EQ(read_file(bookmark_path()), expected_after_save(c, list_seen(c.file, whole)));
}

INSTANTIATE_TEST_SUITE_P(Cases, RecentListTest, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Two runs on documents whose names may exceed the name field.
struct ReturnCase {
  const char* label;
  std::string first_name;
  int32_t first_size;
  std::string second_name;
  int32_t second_size;
  int32_t expected_start;
};

void PrintTo(const ReturnCase& c, std::ostream* out) { *out << c.label; }

const ReturnCase kReturnCases[] = {
    {"Name49", k49, 900, k49, 900, 300},
    {"Name50", k50, 900, k50, 900, 300},
    {"Name79", k79, 900, k79, 900, 300},
    {"Name79TypedInUpperCase", k79, 900, k49Upper + "-AND-THIRTY-MORE-CHARACTERS-HERE", 900, 300},
    // Long names that agree in their first 49 bytes share a record, as two files with
    // the same bare name do: the size decides whether the position is used.
    {"LongNamesSharingTheFieldSameSize", k79, 900, k50, 900, 300},
    {"LongNamesSharingTheFieldOtherSize", k79, 900, k50, 901, 0},
};

class ReturnVisitTest : public BookmarkTest, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(ReturnVisitTest, SecondRunFindsTheFirstRunsRecord) {
  const ReturnCase& c = GetParam();
  view_document(c.first_name, c.first_size, 300);

  EXPECT_EQ(view_document(c.second_name, c.second_size, 300), c.expected_start);

  // One entry, whose size and position fields are whole.
  const Bytes file = read_file(bookmark_path());
  ASSERT_EQ(file.size(), kListBytes);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data())), k49Upper.substr(0, c.first_name.size()));
  EXPECT_EQ(get_le32(file, kSizeAt), c.second_size);
  EXPECT_EQ(get_le32(file, kPositionAt), 300);
  EXPECT_EQ(Bytes(file.begin() + kRecordBytes, file.end()), Bytes(kListBytes - kRecordBytes, 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReturnVisitTest, ::testing::ValuesIn(kReturnCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The list in memory always holds the looked-up document in slot 0, and the position
// recorded last is the one saved.
TEST_F(BookmarkTest, RecordPositionChangesOnlySlotZerosPosition) {
  write_file(bookmark_path(), list_image(records_named(standard_names())));
  open_document("DOCUMENT4.TXT", 1004);
  const Bytes before = read_file(bookmark_path());
  bookmark_record_position(2000);
  bookmark_record_position(60);

  EXPECT_EQ(recent_list->slots[0].position, 60);
  EXPECT_EQ(recent_list->slots[0].size, 1004);
  EXPECT_STREQ(recent_list->slots[0].name, "DOCUMENT4.TXT");
  EXPECT_EQ(read_file(bookmark_path()), before) << "the file is written at the save only";
}

// A bookmark file copied from a DOS disk keeps its upper-case spelling; it is found as
// DOS would find it, and the list read from it is carried on.
TEST_F(BookmarkTest, FileInItsDosSpellingIsRead) {
  write_file(program_dir_ + "/BOOKMARK.HRB", list_image(records_named(standard_names())));

  EXPECT_EQ(view_document("document4.txt", 1004, 7), 104);

  EXPECT_EQ(open_document("DOCUMENT4.TXT", 1004), 7);
  EXPECT_STREQ(recent_list->slots[9].name, "DOCUMENT9.TXT");
}

// Whatever sequence of documents is viewed, the file behaves as a list of the ten most
// recent distinct names, each with the size and position of its last run.
TEST_F(BookmarkTest, ManyRunsKeepTheTenMostRecentDocuments) {
  struct Remembered {
    std::string name;
    int32_t size;
    int32_t position;
  };
  std::vector<Remembered> model;  // most recent first
  std::mt19937 random(20011004);
  for (int run = 0; run < 300; ++run) {
    const std::string name = "DOC" + std::to_string(random() % 16) + ".TXT";
    const int32_t size = 1000 + static_cast<int32_t>(random() % 3);
    const int32_t last_page = static_cast<int32_t>(random() % 1000);

    int32_t expected_start = 0;
    auto known = std::find_if(model.begin(), model.end(), [&](const auto& r) { return r.name == name; });
    if (known != model.end()) {
      if (known->size == size) expected_start = known->position;
      model.erase(known);
    }
    model.insert(model.begin(), {name, size, last_page});
    if (model.size() > 10) model.pop_back();

    ASSERT_EQ(view_document(name, size, last_page), expected_start) << "run " << run;
  }
  const Bytes file = read_file(bookmark_path());
  for (std::size_t slot = 0; slot < model.size(); ++slot) {
    const std::size_t at = slot * kRecordBytes;
    EXPECT_STREQ(reinterpret_cast<const char*>(file.data() + at), model[slot].name.c_str());
    EXPECT_EQ(get_le32(file, at + kSizeAt), model[slot].size);
    EXPECT_EQ(get_le32(file, at + kPositionAt), model[slot].position);
  }
}

}  // namespace
