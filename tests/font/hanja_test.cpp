// Which two-byte codes are Hanja, and which Hangul syllable reads each.
#include <gtest/gtest.h>

#include <cstdint>

#include "font/hanja.h"

namespace {

// Checks the two steps from a two-byte code to its Hangul reading. hanja_index turns lead and
// trail into a number from 0 to 4887, or -1, and hanja_reading returns the syllable of the
// reading_runs row holding that number, or 0. Fixed cases probe the edges of both, and the
// ReadingRuns tests check the order and continuity of the table itself, which the last test relies
// on.
struct IndexCase {
  int16_t lead;
  int16_t trail;
  int16_t index;
};

TEST(HanjaIndex, CoversLeadRowsCaToFdByCombinedIndex) {
  // The index is (lead - 0xCA) * 94 + (trail - 0xA1), and only the result is range-checked. So
  // 0xFD 0xFE gives 51 * 94 + 93 = 4887, while 0xC9 0xFF gives -94 + 94 = 0 and counts as a Hanja.
  const IndexCase cases[] = {
      {0xCA, 0xA1, 0},   {0xFD, 0xFE, 4887}, {0xCA, 0xA0, -1}, {0xFE, 0xA1, -1},
      {0xFD, 0xFF, -1},  {0xB0, 0xA1, -1},   {0xC9, 0xFF, 0},  {0xCB, 0xA1, 94},
      {0, 0, -1},        {-0x36, -0x5F, 0},  // sign-extended 0xCA, 0xA1
  };
  for (const IndexCase& c : cases) {
    EXPECT_EQ(hanja_index(c.lead, c.trail), c.index) << std::hex << c.lead << " " << c.trail;
  }
}

struct ReadingCase {
  int16_t index;
  uint16_t reading;
};

TEST(HanjaReading, FindsTheRunHoldingTheIndex) {
  const ReadingCase cases[] = {
      {0, 0xB0A1},    {28, 0xB0A1},   {29, 0xB0A2},   {4886, 0xC8F1}, {4887, 0xC8FA},
      {637, 0xB1E2},  {700, 0xB1E2},  {636, 0xB1E0},  {701, 0xB1E4},  // the longest run
      {-1, 0},        {4888, 0},      {INT16_MIN, 0}, {INT16_MAX, 0},
  };
  for (const ReadingCase& c : cases) {
    EXPECT_EQ(hanja_reading(c.index), c.reading) << "index " << c.index;
  }
}

// Three Hanja that sit on a run boundary read as their own syllables.
TEST(HanjaReading, BoundaryHanjaReadTheirOwnSyllable) {
  const struct {
    int16_t lead;
    int16_t trail;
    uint16_t reading;
  } cases[] = {
      {0xD5, 0xD2, 0xB7A9},  // 冷 랭
      {0xD5, 0xD3, 0xB7AB},  // 掠 략
      {0xF5, 0xBE, 0xC3CC},  // 邨 촌
      {0xF5, 0xBF, 0xC3D1},  // 叢 총
      {0xF6, 0xA1, 0xC3E9},  // 贅 췌
      {0xF6, 0xA2, 0xC3EB},  // 取 취
  };
  // The first two pairs are neighbours, 11 * 94 + 49 = 1083 and 1084, so a run boundary off by one
  // would give one of them the other's syllable.
  for (const auto& c : cases) {
    EXPECT_EQ(hanja_reading(hanja_index(c.lead, c.trail)), c.reading)
        << std::hex << c.lead << c.trail;
  }
}

TEST(ReadingRuns, AscendingReadingsOfHangulSyllables) {
  for (int row = 0; row < kReadingRunCount; ++row) {
    const ReadingRun& run = reading_runs[row];
    EXPECT_TRUE(run.reading[0] >= 0xB0 && run.reading[0] <= 0xC8) << "row " << row;
    EXPECT_TRUE(run.reading[1] >= 0xA1 && run.reading[1] <= 0xFE) << "row " << row;
    EXPECT_EQ(run.reading[2], 0) << "row " << row;
    if (row > 0) {
      const ReadingRun& previous = reading_runs[row - 1];
      // Strictly less also rules out two rows with the same reading.
      EXPECT_LT(previous.reading[0] << 8 | previous.reading[1], run.reading[0] << 8 | run.reading[1])
          << "row " << row;
    }
  }
}

TEST(ReadingRuns, RunsAreContiguousFromZeroToTheLastHanja) {
  int16_t next_first = 0;
  for (int row = 0; row < kReadingRunCount; ++row) {
    const ReadingRun& run = reading_runs[row];
    // Each run must start where the one before ended, so a gap or an overlap shows at the first
    // row it affects.
    EXPECT_EQ(run.first, next_first) << "row " << row;
    EXPECT_GE(run.count, 1) << "row " << row;
    EXPECT_LE(run.count, 64) << "row " << row;
    next_first = static_cast<int16_t>(run.first + run.count);
  }
  EXPECT_EQ(next_first, kHanjaCount);
}

// The search finds every index in the run that holds it.
TEST(HanjaReading, EveryHanjaReadsTheSyllableOfItsRun) {
  int row = 0;
  for (int16_t index = 0; index < kHanjaCount; ++index) {
    // The row only moves forward as the index grows. It stays inside the table because the runs
    // add up to kHanjaCount.
    while (reading_runs[row].first + reading_runs[row].count <= index) {
      ++row;
    }
    ASSERT_EQ(hanja_reading(index), reading_runs[row].reading[0] << 8 | reading_runs[row].reading[1])
        << "index " << index;
  }
}

}  // namespace
