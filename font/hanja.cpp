// Hanja codes and their readings.
#include "font/hanja.h"

#include "font/font_format.h"

namespace {

// The combined indices of Hanja count on from the first Hangul lead row.
constexpr int16_t kFirstHanjaCombinedIndex = (kHanjaFirstLead - kHangulFirstLead) * kKsTrailsPerLead;
constexpr int16_t kHanjaEndCombinedIndex = (kHanjaLastLead + 1 - kHangulFirstLead) * kKsTrailsPerLead;
static_assert(kFirstHanjaCombinedIndex == 2444 && kHanjaEndCombinedIndex == 7332);
static_assert(kHanjaEndCombinedIndex - kFirstHanjaCombinedIndex == kHanjaCount);

}  // namespace

int16_t hanja_index(int16_t lead, int16_t trail) {
  // Only the combined index is tested, as in kor_glyph: (0xC9, 0xFF) is 0xCAA1's.
  const int16_t k = ks_syllable_index(lead, trail);
  if (k >= kFirstHanjaCombinedIndex && k < kHanjaEndCombinedIndex) {
    return static_cast<int16_t>(k - kFirstHanjaCombinedIndex);
  }
  return -1;
}

uint16_t hanja_reading(int16_t index) {
  int16_t lo = 0;
  int16_t hi = kReadingRunCount - 1;
  while (lo <= hi) {
    const int16_t mid = static_cast<int16_t>((lo + hi) / 2);
    const ReadingRun& run = reading_runs[mid];
    if (run.first > index) {
      hi = static_cast<int16_t>(mid - 1);
    } else if (run.first + run.count > index) {
      return static_cast<uint16_t>(run.reading[0] << 8 | run.reading[1]);
    } else {
      lo = static_cast<int16_t>(mid + 1);
    }
  }
  return 0;
}
