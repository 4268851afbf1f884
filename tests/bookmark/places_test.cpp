// The place kept for each file: documents are told apart by their canonical path and
// size, whatever their names, and the store is a text file a person can read and edit,
// saved by the same rules as bookmark.hrb.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <random>
#include <sstream>

#include "bookmark/bookmark.h"
#include "bookmark/places.h"
#include "platform/dos_file.h"
#include "platform/settings.h"
#include "tests/bookmark/bookmark_files.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

constexpr int32_t kDocumentSize = 1000;

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class PlacesTest : public BookmarkTest {
 protected:
  void SetUp() override {
    BookmarkTest::SetUp();
    state_ = root_ + "/state";
    old_state_home_ = settings.state_home;
    settings.state_home = state_.c_str();
  }
  void TearDown() override {
    settings.state_home = old_state_home_;
    BookmarkTest::TearDown();
  }

  std::string places_path() const { return state_ + "/hanread/places"; }

  // A document file of kDocumentSize bytes at root_/relative.
  std::string make_document(const std::string& relative, int32_t size = kDocumentSize) {
    const std::string path = root_ + "/" + relative;
    fs::create_directories(fs::path(path).parent_path());
    write_file(path, Bytes(static_cast<std::size_t>(size), 'a'));
    return path;
  }

  // One run on the file at path as the driver makes it: identified by its canonical
  // path, named in bookmark.hrb by its last component. Returns the start position.
  int32_t open_file(const std::string& path) {
    char canonical[PATH_MAX];
    EXPECT_TRUE(dos_canonical_path(path.c_str(), canonical)) << path;
    bookmark_identify_document(canonical, static_cast<int64_t>(fs::file_size(path)), static_cast<int64_t>(fs::file_size(path)));
    return open_document(fs::path(path).filename().string(), static_cast<int32_t>(fs::file_size(path)));
  }
  int32_t view_file(const std::string& path, int32_t final_position) {
    const int32_t start = open_file(path);
    bookmark_record_position(final_position);
    EXPECT_EQ(bookmark_save(), 0);
    return start;
  }

  std::string state_;
  const char* old_state_home_ = nullptr;
};

// bookmark.hrb alone gives both novel.txt one record; the places keep each its own.
TEST_F(PlacesTest, TwoSameNamedFilesInTwoFoldersKeepTheirOwnPlaces) {
  const std::string first = make_document("one/novel.txt");
  const std::string second = make_document("two/novel.txt");
  view_file(first, 300);
  view_file(second, 700);

  EXPECT_EQ(view_file(first, 300), 300);
  EXPECT_EQ(view_file(second, 700), 700);
}

// A link, its target and a relative name of either are one document.
TEST_F(PlacesTest, ASymbolicLinkAndItsTargetShareOnePlace) {
  const std::string target = make_document("books/novel.txt");
  fs::create_directories(root_ + "/shelf");
  fs::create_symlink(target, root_ + "/shelf/linked.txt");
  view_file(root_ + "/shelf/linked.txt", 400);

  EXPECT_EQ(view_file(target, 500), 400);
  const fs::path old_directory = fs::current_path();
  fs::current_path(root_ + "/books");
  EXPECT_EQ(view_file("./novel.txt", 600), 500);
  fs::current_path(old_directory);
  EXPECT_EQ(view_file(root_ + "/shelf/linked.txt", 0), 600);
}

TEST_F(PlacesTest, APlaceWinsOverTheNamesRecordInBookmarkHrbUnlessItsSizeDiffers) {
  const std::string document = make_document("novel.txt");
  view_file(document, 300);
  write_file(bookmark_path(), list_image({{"NOVEL.TXT", kDocumentSize, 100, 0}}));
  EXPECT_EQ(open_file(document), 300);

  // The file grew: the place is another size's, and bookmark.hrb's record is the
  // name's with that size.
  make_document("novel.txt", kDocumentSize + 1);
  write_file(bookmark_path(), list_image({{"NOVEL.TXT", kDocumentSize + 1, 100, 0}}));
  EXPECT_EQ(open_file(document), 100);
}

// Standard input: neither store learns of it.
TEST_F(PlacesTest, ADocumentThatIsNoFileIsRememberedByNeitherStore) {
  bookmark_forget_document();
  EXPECT_EQ(open_document("(stdin)", 500), 0);
  bookmark_record_position(200);
  EXPECT_EQ(bookmark_save(), 0);

  EXPECT_FALSE(path_exists(bookmark_path()));
  EXPECT_FALSE(path_exists(places_path()));
}

// A store line as the format says, built apart from the code under test.
std::string store_line(int64_t size, int32_t position, const std::string& escaped_path) {
  return std::to_string(size) + "\t" + std::to_string(position) + "\t" + escaped_path + "\n";
}

TEST_F(PlacesTest, TheThousandAndFirstDocumentPushesTheOldestOut) {
  std::string store = "hanread-places 1\n";
  for (int n = 0; n < kPlacesKept; ++n) store += store_line(kDocumentSize, n, "/old/" + std::to_string(n));
  fs::create_directories(state_ + "/hanread");
  write_file(places_path(), Bytes(store.begin(), store.end()));
  const std::string newest = make_document("new.txt");

  view_file(newest, 10);

  const std::vector<std::string> lines = lines_of(text_of(read_file(places_path())));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kPlacesKept + 1));
  char canonical[PATH_MAX];
  ASSERT_TRUE(dos_canonical_path(newest.c_str(), canonical));
  EXPECT_EQ(lines[1], store_line(kDocumentSize, 10, canonical).substr(0, lines[1].size()));
  EXPECT_EQ(lines[2] + "\n", store_line(kDocumentSize, 0, "/old/0"));
  EXPECT_EQ(lines.back() + "\n", store_line(kDocumentSize, kPlacesKept - 2, "/old/" + std::to_string(kPlacesKept - 2)));
  EXPECT_EQ(places_lookup(places_path().c_str(), "/old/998", kDocumentSize), kPlacesKept - 2);
  EXPECT_EQ(places_lookup(places_path().c_str(), "/old/999", kDocumentSize), -1);
}

// Whatever bytes a path holds, its line is one line of printable UTF-8 and tabs as
// separators only, and it reads back as the same path.
TEST_F(PlacesTest, AnyPathIsWrittenAsOneReadableLineAndReadBack) {
  std::mt19937 random(20261226);
  const std::string interesting[] = {"\n", "\t", "\r", "\\", "\\x41", "\x1b]2;x\x07", "\xff", "\xc3", "\xc3\xa9",
                                     "\xed\xa0\x80", "\xe2\x80\xa6", "\xf0\x9f\x93\x96", "\x7f", " ", "\xea\xb0\x80"};
  for (int round = 0; round < 300; ++round) {
    std::string path = "/";
    const int pieces = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < pieces; ++i) {
      if (random() % 2 == 0) {
        path += interesting[random() % std::size(interesting)];
      } else {
        path += static_cast<char>(1 + random() % 255);
      }
    }
    const int32_t position = static_cast<int32_t>(random() % INT32_MAX);
    std::remove(places_path().c_str());
    fs::create_directories(state_ + "/hanread");
    ASSERT_EQ(places_save(places_path().c_str(), path.c_str(), 5000, position), 0);

    const std::string store = text_of(read_file(places_path()));
    const std::vector<std::string> lines = lines_of(store);
    ASSERT_EQ(lines.size(), 2u) << "round " << round;
    EXPECT_EQ(lines[0], "hanread-places 1");
    const std::string& line = lines[1];
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << "round " << round;
    for (const char c : line) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\t') << "round " << round;
    EXPECT_EQ(places_lookup(places_path().c_str(), path.c_str(), 5000), position) << "round " << round;
  }
}

// A person's editing slip costs the line, not the store: the others are kept, in order,
// and each bad one is reported once with its line number.
TEST_F(PlacesTest, DamagedLinesAreSkippedWithAWarningAndTheRestKept) {
  const std::string good_first = store_line(10, 1, "/docs/first");
  const std::string good_last = store_line(30, 3, "/docs/\\xFFlast\\ttab");
  const std::string damaged[] = {
      "10 1 /docs/spaces\n",           // no tabs
      "x\t1\t/docs/not-a-number\n",    // size not a number
      "10\t-1\t/docs/negative\n",      // no sign allowed
      "10\t2147483648\t/docs/big\n",   // position beyond a document position
      "10\t1\trelative/path\n",        // not absolute
      "10\t1\t/docs/bad\\qescape\n",   // unknown escape
      "10\t1\t/docs/cut\\x4\n",        // escape cut short
      "10\t1\t/docs/raw\x01" "control\n",
      "10\t1\t/docs/\\x00nul\n",
      "\n",
  };
  std::string store = "hanread-places 1\n" + good_first;
  for (const std::string& line : damaged) store += line;
  store += good_last;
  fs::create_directories(state_ + "/hanread");
  write_file(places_path(), Bytes(store.begin(), store.end()));

  testing::internal::CaptureStderr();
  EXPECT_EQ(places_lookup(places_path().c_str(), "/docs/\xfflast\ttab", 30), 3);
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), static_cast<long>(std::size(damaged))) << warnings;
  EXPECT_THAT(warnings, HasSubstr("places, line 3: not a place; it is skipped"));
  EXPECT_THAT(warnings, HasSubstr("places, line 12: not a place; it is skipped"));

  ASSERT_EQ(places_save(places_path().c_str(), "/docs/new", 40, 4), 0);
  EXPECT_EQ(text_of(read_file(places_path())), "hanread-places 1\n" + store_line(40, 4, "/docs/new") + good_first + good_last);
}

// A store without its first line still gives its records, and gets the line back.
TEST_F(PlacesTest, AStoreWithoutItsFirstLineKeepsItsRecords) {
  const std::string store = store_line(10, 1, "/docs/first");
  fs::create_directories(state_ + "/hanread");
  write_file(places_path(), Bytes(store.begin(), store.end()));
  EXPECT_EQ(places_lookup(places_path().c_str(), "/docs/first", 10), 1);
  ASSERT_EQ(places_save(places_path().c_str(), "/docs/new", 40, 4), 0);
  EXPECT_EQ(text_of(read_file(places_path())), "hanread-places 1\n" + store_line(40, 4, "/docs/new") + store);
}

// A store that a later version of the program wrote is neither read nor overwritten.
TEST_F(PlacesTest, AStoreOfAnotherVersionIsLeftAsItIs) {
  const std::string store = "hanread-places 2\nwhatever it holds\n";
  fs::create_directories(state_ + "/hanread");
  write_file(places_path(), Bytes(store.begin(), store.end()));
  const std::string document = make_document("novel.txt");

  testing::internal::CaptureStderr();
  open_file(document);
  bookmark_record_position(300);
  EXPECT_EQ(bookmark_save(), -1);
  EXPECT_EQ(open_file(document), 300) << "bookmark.hrb is saved all the same";
  const std::string warnings = testing::internal::GetCapturedStderr();

  EXPECT_EQ(text_of(read_file(places_path())), store);
  EXPECT_THAT(warnings, HasSubstr("of another version"));
  EXPECT_THAT(warnings, HasSubstr("places could not be saved"));
}

// The store is the user's alone, and a link planted in its place is not read through.
TEST_F(PlacesTest, TheStoreIsPrivateAndALinkInItsPlaceIsNoStore) {
  const mode_t old_mask = umask(0);
  fs::create_directories(state_ + "/hanread");
  const std::string elsewhere = root_ + "/elsewhere";
  const std::string planted = "hanread-places 1\n" + store_line(kDocumentSize, 300, "/x");
  write_file(elsewhere, Bytes(planted.begin(), planted.end()));
  fs::create_symlink(elsewhere, places_path());
  const std::string document = make_document("novel.txt");

  view_file(document, 300);
  umask(old_mask);

  struct stat saved;
  ASSERT_EQ(lstat(places_path().c_str(), &saved), 0);
  EXPECT_TRUE(S_ISREG(saved.st_mode));
  EXPECT_EQ(saved.st_mode & 07777, 0600u);
  EXPECT_EQ(lines_of(text_of(read_file(places_path()))).size(), 2u);
  EXPECT_EQ(text_of(read_file(elsewhere)), planted);
}

// Another run saved its place between this run's lookup and its save: both are kept,
// this run's in front.
TEST_F(PlacesTest, ASaveKeepsWhatAnotherRunSavedMeanwhile) {
  const std::string ours = make_document("ours.txt");
  const std::string theirs = make_document("theirs.txt");
  view_file(ours, 100);
  open_file(ours);
  bookmark_record_position(200);
  const std::string before = text_of(read_file(places_path()));
  char canonical[PATH_MAX];
  ASSERT_TRUE(dos_canonical_path(theirs.c_str(), canonical));
  const std::string with_theirs =
      "hanread-places 1\n" + store_line(kDocumentSize, 900, canonical) + lines_of(before)[1] + "\n";
  write_file(places_path(), Bytes(with_theirs.begin(), with_theirs.end()));

  ASSERT_EQ(bookmark_save(), 0);

  EXPECT_EQ(open_file(ours), 200);
  EXPECT_EQ(open_file(theirs), 900);
}

}  // namespace
