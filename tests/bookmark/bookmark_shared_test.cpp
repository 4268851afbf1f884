// Several runs share one bookmark file: each save puts its own document in front of the
// list as the file holds it at that moment, so that what another run saved in the
// meantime stays; a file that nobody else changed gets the very bytes a run alone
// would write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <thread>

#include "bookmark/bookmark.h"
#include "tests/bookmark/bookmark_files.h"

namespace {

constexpr int32_t kOurSize = 100;
constexpr int32_t kOurLastPage = 40;
const TestRecord kOurs = {"A.TXT", kOurSize, 10, 0xAA};
const TestRecord kOursSaved = {"A.TXT", kOurSize, kOurLastPage, 0xAA};
const TestRecord kOther = {"B.TXT", 300, 30, 0xBB};

// Records of other documents, told apart by their number.
TestRecord x(int n) {
  std::string name = "X";
  name += std::to_string(n);
  name += ".TXT";
  return {name, 200 + n, n, static_cast<uint8_t>(0x10 + n)};
}

// x(from), ..., x(to).
std::vector<TestRecord> xs(int from, int to) {
  std::vector<TestRecord> records;
  for (int n = from; n <= to; ++n) records.push_back(x(n));
  return records;
}

std::vector<TestRecord> join(std::vector<TestRecord> front, const std::vector<TestRecord>& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

enum class Meanwhile { kList, kRemoved, kCutShort };

struct SharedCase {
  const char* label;
  std::optional<std::vector<TestRecord>> at_lookup;  // none: no file
  Meanwhile meanwhile;
  std::vector<TestRecord> written_meanwhile;  // by another run, for kList
  std::vector<TestRecord> expected;
};

const SharedCase kSharedCases[] = {
    {"AnotherRunAddedItsDocument", join({kOurs}, xs(0, 8)), Meanwhile::kList, join({kOther, kOurs}, xs(0, 7)),
     join({kOursSaved, kOther}, xs(0, 7))},
    {"AnotherRunMovedOurRecordDown", join({kOurs}, xs(0, 8)), Meanwhile::kList,
     join(join({x(5), kOurs}, xs(0, 4)), xs(6, 8)), join(join({kOursSaved, x(5)}, xs(0, 4)), xs(6, 8))},
    {"OurRecordWasPushedOut", join({kOurs}, xs(0, 8)), Meanwhile::kList, xs(0, 9), join({kOursSaved}, xs(0, 8))},
    {"TheLastOfTwoRecordsOfOursMakesRoom", join({kOurs}, xs(0, 8)), Meanwhile::kList,
     join({kOther, {"A.TXT", 1, 1, 0x01}, x(0), {"A.TXT", 2, 2, 0x02}}, xs(1, 6)),
     join({kOursSaved, kOther, {"A.TXT", 1, 1, 0x01}, x(0)}, xs(1, 6))},
    {"FileRemoved", join({kOurs}, xs(0, 8)), Meanwhile::kRemoved, {}, {kOursSaved}},
    {"FileCutShort", join({kOurs}, xs(0, 8)), Meanwhile::kCutShort, {}, {kOursSaved}},
    {"NoFileAtFirstThenAnotherRunsList", std::nullopt, Meanwhile::kList, {kOther},
     {{"A.TXT", kOurSize, kOurLastPage, 0}, kOther}},
};

void PrintTo(const SharedCase& shared, std::ostream* out) { *out << shared.label; }

class SharedFileTest : public BookmarkTest, public ::testing::WithParamInterface<SharedCase> {};

TEST_P(SharedFileTest, SaveKeepsWhatAnotherRunSavedMeanwhile) {
  const SharedCase& shared = GetParam();
  if (shared.at_lookup) write_file(bookmark_path(), list_image(*shared.at_lookup));
  open_document("a.txt", kOurSize);
  bookmark_record_position(kOurLastPage);

  switch (shared.meanwhile) {
    case Meanwhile::kList: write_file(bookmark_path(), list_image(shared.written_meanwhile)); break;
    case Meanwhile::kRemoved: std::remove(bookmark_path().c_str()); break;
    case Meanwhile::kCutShort: write_file(bookmark_path(), Bytes(kListBytes - 1, 0x33)); break;
  }
  ASSERT_EQ(bookmark_save(), 0);

  EXPECT_EQ(read_file(bookmark_path()), list_image(shared.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedFileTest, ::testing::ValuesIn(kSharedCases),
                         [](const ::testing::TestParamInfo<SharedCase>& info) { return info.param.label; });

// What one run alone writes, by the list rules: the last record carrying the name moves
// to the front, the others keep their order; a new name is written over slot 0's first
// bytes and pushes slot 9 out. The front record then takes the size and the last page.
Bytes one_run_alone(const std::optional<Bytes>& file, const std::string& upper_name, int32_t size,
                    int32_t last_page) {
  const Bytes list = file && file->size() >= kListBytes ? Bytes(file->begin(), file->begin() + kListBytes)
                                                        : Bytes(kListBytes, 0);
  const auto record = [&](int slot) { return Bytes(list.begin() + slot * kRecordBytes, list.begin() + (slot + 1) * kRecordBytes); };
  int match = -1;
  for (int slot = 0; slot < 10; ++slot) {
    const Bytes r = record(slot);
    if (std::equal(upper_name.begin(), upper_name.end(), r.begin()) && r[upper_name.size()] == 0) match = slot;
  }
  std::vector<Bytes> order;
  if (match >= 0) {
    order.push_back(record(match));
    for (int slot = 0; slot < 10; ++slot) {
      if (slot != match) order.push_back(record(slot));
    }
  } else {
    Bytes front = record(0);
    std::copy(upper_name.begin(), upper_name.end(), front.begin());
    front[upper_name.size()] = 0;
    order.push_back(front);
    for (int slot = 0; slot < 9; ++slot) order.push_back(record(slot));
  }
  Bytes saved;
  for (const Bytes& r : order) saved.insert(saved.end(), r.begin(), r.end());
  put_le32(&saved, kSizeAt, size);
  put_le32(&saved, kPositionAt, last_page);
  return saved;
}

// Records whose names come from a few, so that names repeat, with bytes behind the
// terminator and in the reserved field that must travel unchanged.
Bytes random_list(std::mt19937* random) {
  static const char* const kNames[] = {"A.TXT", "B.TXT", "C.TXT", "LONG-NAME-OF-FORTY-NINE-CHARACTERS-0123456789ABCD"};
  Bytes list(kListBytes);
  for (uint8_t& byte : list) byte = static_cast<uint8_t>((*random)());
  for (int slot = 0; slot < 10; ++slot) {
    if ((*random)() % 4 == 0) continue;  // a record of noise
    const std::string name = kNames[(*random)() % std::size(kNames)];
    std::copy(name.begin(), name.end(), list.begin() + slot * kRecordBytes);
    list[slot * kRecordBytes + name.size()] = 0;
  }
  return list;
}

// Nobody else saves in between: the file is byte for byte what the list rules give
// for one run, whatever the file held before.
TEST_F(BookmarkTest, FileThatNobodyElseChangedGetsTheBytesOfARunAlone) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 300; ++round) {
    std::optional<Bytes> file;
    switch (round % 5) {
      case 0: break;  // no file
      case 1: file = Bytes(random() % kListBytes, 0x41); break;
      default: file = random_list(&random); break;
    }
    if (file) {
      write_file(bookmark_path(), *file);
    } else {
      std::remove(bookmark_path().c_str());
    }
    const std::string names[] = {"a.txt", "B.TXT", "d.txt", "long-name-of-forty-nine-characters-0123456789abcd"};
    std::string upper = names[random() % std::size(names)];
    const std::string typed = upper;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const int32_t size = static_cast<int32_t>(random() % 1000 + 1);
    const int32_t last_page = static_cast<int32_t>(random() % size);

    view_document(typed, size, last_page);

    ASSERT_EQ(read_file(bookmark_path()), one_run_alone(file, upper, size, last_page)) << "round " << round;
  }
}

// A save waits for the update lock that another run holds while it replaces the file,
// and then reads the file that run left.
TEST_F(BookmarkTest, SaveWaitsForTheUpdateLockAndReadsWhatItsHolderWrote) {
  write_file(bookmark_path(), list_image(join({kOurs}, xs(0, 8))));
  const int lock = open(program_dir_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  int looked_up[2];
  ASSERT_EQ(pipe(looked_up), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(looked_up[0]);
    close(lock);  // the lock is the parent's alone: a copy here would keep it held
    int32_t start = 0;
    bookmark_lookup("A.TXT", kOurSize, &start);
    bookmark_record_position(kOurLastPage);
    const char ready = 1;
    if (write(looked_up[1], &ready, 1) != 1) _exit(2);
    _exit(bookmark_save() == 0 ? 0 : 1);
  }
  close(looked_up[1]);
  char ready = 0;
  ASSERT_EQ(read(looked_up[0], &ready, 1), 1);
  close(looked_up[0]);
  // Time enough for a save that does not wait to be done; this one is still waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  write_file(bookmark_path(), list_image(join({kOther, kOurs}, xs(0, 7))));
  close(lock);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_file(bookmark_path()), list_image(join({kOursSaved, kOther}, xs(0, 7))));
}

}  // namespace
