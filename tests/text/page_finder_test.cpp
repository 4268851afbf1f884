// The line-start ring and the backward page finder.
#include <gtest/gtest.h>

#include <ostream>

#include "text/page_finder.h"
#include "text/render.h"
#include "text_test_support.h"

namespace {

// Checks a ring that keeps the newest 99 line starts, and the finder that returns where the last n
// lines of a buffer begin. The ring tests push addresses of distinct bytes and compare pointers,
// so the bytes' contents play no part. The finder's cases expect offsets worked out from the
// number of lines before the page and their size in bytes. The final test renders from the found
// start and requires the page to use up the rest of the buffer.
TEST(LineStartRing, KeepsTheNewest99Of150Pushes) {
  static const uint8_t bytes[150] = {};
  LineStartRing ring;
  ring_clear(&ring);
  for (const uint8_t& byte : bytes) {
    ring_push(&ring, &byte);
  }
  EXPECT_EQ(ring.count, 99);
  EXPECT_EQ(ring_is_full(&ring), 1);
  // Push n stored the address of bytes[n - 1]. Counting from 150 down to 52 makes 99 pops, so the
  // 51 oldest pushes are the ones lost.
  for (int push = 150; push >= 52; --push) {
    ASSERT_EQ(ring_pop_newest(&ring), &bytes[push - 1]) << "push " << push;
  }
  EXPECT_EQ(ring_is_empty(&ring), 1);
  EXPECT_EQ(ring_pop_newest(&ring), nullptr);
  EXPECT_EQ(ring.count, 0);
}

// A push advances head before storing, so the first pointer lands in slot 1. On an empty ring,
// dropping reports 1 and leaves head and tail where they were.
TEST(LineStartRing, StartsEmptyAndFillsFromSlotOne) {
  static const uint8_t byte = 0;
  LineStartRing ring;
  EXPECT_EQ(ring_clear(&ring), 0);
  EXPECT_EQ(ring_is_empty(&ring), 1);
  EXPECT_EQ(ring_is_full(&ring), 0);
  EXPECT_EQ(ring_pop_newest(&ring), nullptr);
  EXPECT_EQ(ring_drop_oldest(&ring), 1);
  EXPECT_EQ(ring.head, 0);
  EXPECT_EQ(ring.tail, 0);
  EXPECT_EQ(ring_push(&ring, &byte), 0);
  EXPECT_EQ(ring.head, 1);
  EXPECT_EQ(ring.slots[1], &byte);
}

TEST(LineStartRing, DropsTheOldestAndPopsAcrossSlotZero) {
  static const uint8_t bytes[101] = {};
  LineStartRing ring;
  ring_clear(&ring);
  for (const uint8_t& byte : bytes) {
    ring_push(&ring, &byte);
  }
  // 101 pushes: the newest went into slot 101 mod 100.
  EXPECT_EQ(ring.head, 1);
  EXPECT_EQ(ring_drop_oldest(&ring), 0);
  EXPECT_EQ(ring.count, 98);
  EXPECT_EQ(ring_pop_newest(&ring), &bytes[100]);
  EXPECT_EQ(ring_pop_newest(&ring), &bytes[99]);
  // The two pops emptied slots 1 and 0, which wrapped head back to 99. The drop took one entry
  // from the other end, so 99 - 1 - 2 = 96 remain.
  EXPECT_EQ(ring.head, 99);
  EXPECT_EQ(ring.count, 96);
}

struct FinderCase {
  const char* name;
  std::string bytes;
  int16_t lines;   // n
  int expected;    // offset of the result in the buffer
};

void PrintTo(const FinderCase& c, std::ostream* out) { *out << c.name; }

class FindPreviousPage : public testing::TestWithParam<FinderCase> {
 protected:
  void SetUp() override { use_screen(); }
};

TEST_P(FindPreviousPage, FindsTheStartOfThePage) {
  const HeapText text = heap_text(GetParam().bytes);
  const uint8_t* start = find_previous_page(0, text.begin(), text.end(), GetParam().lines);
  EXPECT_EQ(start - text.begin(), GetParam().expected);
}

constexpr int16_t L = kLinesPerPage;
const std::string kLine = "ab\r\n";
const std::string kPlainLine = "ab\n";
const std::string kLetters(2000, 'a');
// 2,000 letters make ceil(2000 / letters a line) lines.
constexpr int kLetterLines = (2000 + kLettersPerLine - 1) / kLettersPerLine;
const std::string kSyllables = repeat("\xB0\xA1", 1000);
// A partly filled last line counts as a line: 1000 syllables make 15 full lines of 64 and one of
// 40, so 16, or 32 lines at 32 a line.
constexpr int kSyllableLines = (1000 + kSyllablesPerLine - 1) / kSyllablesPerLine;

// A break at the buffer's end closes its line without adding an empty one, so 20 CR LF lines count
// as 20; with L at 14 the page starts at (20 - 14) * 4 = 24. One more LF does add a line, hence
// 21. Asking for no lines gives the buffer's end, and a text shorter than a page gives its start.
// The stray first byte belongs to the first line and shifts later starts by 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindPreviousPage,
    testing::Values(
        FinderCase{"EndsWithCrLf", repeat(kLine, 20), L, (20 - L) * 4},
        FinderCase{"EndsInsideARunOfLetters", kLetters, L, (kLetterLines - L) * kLettersPerLine},
        FinderCase{"EndsInsideARunOfSyllables", kSyllables, L,
                   (kSyllableLines - L) * kSyllablesPerLine * 2},
        FinderCase{"EndsWithALoneCr", repeat("ab\r", 20), L, (20 - L) * 3},
        FinderCase{"EndsWithLfLf", repeat(kPlainLine, 20) + "\n", L, (21 - L) * 3},
        FinderCase{"FewerLinesThanAPage", "ab\r\ncd\ref", L, 0},
        FinderCase{"TwoThousandLfBytes", std::string(2000, '\n'), L, 2000 - L},
        FinderCase{"OnlyTheNul", "", L, 0},
        FinderCase{"NoLinesWanted", repeat(kLine, 20), 0, 80},
        // The NUL is a cell of line 20: 25 lines of 3 bytes but that one of 4.
        FinderCase{"InnerNulIsACell", repeat(kPlainLine, 20) + std::string(1, '\0') + repeat("cd\n", 5), L,
                   (25 - L) * 3},
        FinderCase{"BufferStartsOnATrailByte", std::string("\xA1") + repeat(kLine, 20), L, 1 + (20 - L) * 4}),
    [](const auto& info) { return info.param.name; });

// Laid out from the finder's result, the rest of the buffer is exactly one page.
TEST(FindPreviousPage, TheRendererUsesTheRestOfTheBuffer) {
  use_recognisable_fonts();
  for (const std::string& document : {repeat(kLine, 20), kLetters, kSyllables, std::string(2000, '\n'),
                                      repeat(kPlainLine, 20) + "\n", repeat("ab\r", 20)}) {
    const HeapText text = heap_text(document);
    const uint8_t* start = find_previous_page(0, text.begin(), text.end(), L);
    // Starting a line too early would fill the page before the end and leave bytes unused. The
    // exact start is pinned by the offsets in the cases above.
    EXPECT_EQ(render_page(0, 0, kPageHeight, start, text.end()), text.end() - start);
  }
}

}  // namespace
