// Hanja of KS C 5601 and the Hangul syllables that read them.
#pragma once

#include <cstdint>

struct ReadingRun {
  uint8_t reading[3];  // lead, trail, 0
  int16_t count;
  int16_t first;
};

// Hanja fill the lead rows 0xCA..0xFD.
inline constexpr uint8_t kHanjaFirstLead = 0xCA;
inline constexpr uint8_t kHanjaLastLead = 0xFD;
inline constexpr int kReadingRunCount = 473;
inline constexpr int16_t kHanjaCount = 4888;
extern const ReadingRun reading_runs[kReadingRunCount];

// 0..4887, or -1 when the code is not a Hanja.
int16_t hanja_index(int16_t lead, int16_t trail);
// lead << 8 | trail of the reading syllable, or 0.
uint16_t hanja_reading(int16_t index);
