#include "screen/glyph_line.h"

#include <algorithm>
#include <cstring>

#include "platform/frame_buffer.h"
#include "screen/screen.h"

namespace {

// A run's pixels are gathered with the glyph rows side by side in the lanes of a
// register, so that placing a glyph costs the same three shifts whatever its rows; the
// words gathered are turned round to the frame's rows four at a time and stored 16
// bytes a row.
using Lanes = uint32_t __attribute__((vector_size(16)));
using HalfLanes = uint16_t __attribute__((vector_size(16)));
constexpr int kLanes = 4;
constexpr int kRowGroups = kGlyphCellRows / kLanes;
static_assert(kRowGroups * kLanes == kGlyphCellRows);

constexpr int kWordBits = 32;
constexpr int kWordBytes = kWordBits / 8;
constexpr int kMostRepeat = 2;
constexpr uint32_t kAllBits = ~0u;
// The words of a screen row: 640 pixels, and room for a run's words.
constexpr int kRowWords = 20;

// Every glyph row's word at one place of the line: glyph row 4 g + l in lane l of group g.
struct GatheredWord {
  Lanes groups[kRowGroups];
};

// The screen rows a line draws on, by glyph row: where each begins in the frame.
struct RowTargets {
  int32_t offsets[kGlyphCellRows][kMostRepeat];
  int16_t counts[kGlyphCellRows];
};

// The frame offset of the row after screen row y, stepped from y's: an even row's
// successor lies in the odd bank at the same place, an odd row's one row on in the
// even bank.
int32_t next_row_offset(int32_t offset, int32_t y) {
  return (y % 2 == 0) ? offset + kOddRowBankOffset : offset - kOddRowBankOffset + screen_geometry.bytes_per_row;
}

// Returns whether any of the line's rows is on the screen.
bool plan_rows(int16_t y, int16_t repeat, RowTargets* targets) {
  *targets = RowTargets{};
  const int32_t first = y < 0 ? 0 : y;
  const int32_t last = std::min<int32_t>(y + kGlyphCellRows * repeat, screen_geometry.height) - 1;
  if (first > last) return false;
  int32_t offset = pixel_address(0, static_cast<int16_t>(first));
  int32_t glyph_row = (first - y) / repeat;
  int32_t shown = (first - y) % repeat;
  for (int32_t row = first; row <= last; ++row) {
    targets->offsets[glyph_row][targets->counts[glyph_row]++] = offset;
    offset = next_row_offset(offset, row);
    if (++shown == repeat) {
      shown = 0;
      ++glyph_row;
    }
  }
  return true;
}

Lanes load_lanes(const uint32_t* rows) {
  Lanes lanes;
  std::memcpy(&lanes, rows, sizeof lanes);
  return lanes;
}

// Frame words hold their leftmost byte first: the most significant bits of a lane.
Lanes frame_order(Lanes lanes) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  auto halves = __builtin_bit_cast(HalfLanes, lanes);
  halves = (halves << 8) | (halves >> 8);
  lanes = __builtin_bit_cast(Lanes, halves);
  lanes = (lanes << 16) | (lanes >> 16);
#endif
  return lanes;
}

// Four words of four glyph rows, word by word, turned into the rows' four words each.
void rows_of_words(const Lanes* words, Lanes* rows) {
  const Lanes low = __builtin_shufflevector(words[0], words[1], 0, 4, 1, 5);
  const Lanes high = __builtin_shufflevector(words[0], words[1], 2, 6, 3, 7);
  const Lanes low_next = __builtin_shufflevector(words[2], words[3], 0, 4, 1, 5);
  const Lanes high_next = __builtin_shufflevector(words[2], words[3], 2, 6, 3, 7);
  rows[0] = __builtin_shufflevector(low, low_next, 0, 1, 4, 5);
  rows[1] = __builtin_shufflevector(low, low_next, 2, 3, 6, 7);
  rows[2] = __builtin_shufflevector(high, high_next, 0, 1, 4, 5);
  rows[3] = __builtin_shufflevector(high, high_next, 2, 3, 6, 7);
}

// The words of a run gathered, from the word holding its first pixel to the one holding
// its last, and the bits of its first and last words that it covers.
struct GatheredRun {
  GatheredWord words[kRowWords];
  int first_word;
  int word_count;
  uint32_t first_cover;
  uint32_t last_cover;
};

// The cells from the first up to the first gap between two (or the end); returns the
// end of those gathered.
const GlyphCell* gather_run(const GlyphCell* cells, const GlyphCell* end, GatheredRun* run) {
  const int start = cells[0].x;
  run->first_word = start / kWordBits;
  int bit = start % kWordBits;
  int next_x = start;
  GatheredWord* word = run->words;
  GatheredWord pending{};
  const GlyphCell* cell = cells;
  for (; cell < end && cell->x == next_x; ++cell) {
    next_x += cell->width;
    GatheredWord glyph;
    for (int g = 0; g < kRowGroups; ++g) {
      glyph.groups[g] = load_lanes(cell->glyph->rows + g * kLanes);
      pending.groups[g] |= glyph.groups[g] >> bit;
    }
    bit += cell->width;
    if (bit >= kWordBits) {
      *word++ = pending;
      bit -= kWordBits;
      // The glyph's bits that did not fit; its width is below a word, so the shift is too.
      const int taken = cell->width - bit;
      for (int g = 0; g < kRowGroups; ++g) pending.groups[g] = glyph.groups[g] << taken;
    }
  }
  if (bit > 0) *word++ = pending;
  run->word_count = static_cast<int>(word - run->words);
  // The words after the last, up to a group of four, are turned round with it but not stored.
  while ((word - run->words) % kLanes != 0) *word++ = GatheredWord{};
  run->first_cover = kAllBits >> (start % kWordBits);
  run->last_cover = bit > 0 ? kAllBits << (kWordBits - bit) : kAllBits;
  if (run->word_count == 1) run->first_cover &= run->last_cover;
  return cell;
}

void store_lanes(int32_t offset, Lanes lanes) { std::memcpy(frame_buffer + offset, &lanes, sizeof lanes); }

Lanes load_frame_lanes(int32_t offset) {
  Lanes lanes;
  std::memcpy(&lanes, frame_buffer + offset, sizeof lanes);
  return lanes;
}

void store_word(int32_t offset, uint32_t word) { std::memcpy(frame_buffer + offset, &word, sizeof word); }

uint32_t load_word(int32_t offset) {
  uint32_t word;
  std::memcpy(&word, frame_buffer + offset, sizeof word);
  return word;
}

// One glyph row's words [first, first + count) of a run, count at most four, at the
// frame offset of that row's word `first`; cover holds the bits of each word that the
// run covers, in frame order.
void store_row_words(int32_t at, Lanes words, Lanes cover, int count) {
  if (count == kLanes) {
    store_lanes(at, (load_frame_lanes(at) & ~cover) | (words & cover));
    return;
  }
  for (int k = 0; k < count; ++k) {
    const int32_t word_at = at + k * kWordBytes;
    store_word(word_at, (load_word(word_at) & ~cover[k]) | (words[k] & cover[k]));
  }
}

void write_run(const RowTargets& targets, const GatheredRun& run) {
  for (int first = 0; first < run.word_count; first += kLanes) {
    const int count = std::min(kLanes, run.word_count - first);
    Lanes cover = {kAllBits, kAllBits, kAllBits, kAllBits};
    if (first == 0) cover[0] = run.first_cover;
    if (first + count == run.word_count) cover[count - 1] &= run.last_cover;
    cover = frame_order(cover);
    const bool whole = count == kLanes && cover[0] == kAllBits && cover[kLanes - 1] == kAllBits;
    const int32_t byte = (run.first_word + first) * kWordBytes;
    for (int g = 0; g < kRowGroups; ++g) {
      const Lanes words[kLanes] = {run.words[first].groups[g], run.words[first + 1].groups[g],
                                   run.words[first + 2].groups[g], run.words[first + 3].groups[g]};
      Lanes rows[kLanes];
      rows_of_words(words, rows);
      for (int lane = 0; lane < kLanes; ++lane) {
        const int glyph_row = g * kLanes + lane;
        const Lanes row = frame_order(rows[lane]);
        for (int t = 0; t < targets.counts[glyph_row]; ++t) {
          const int32_t at = targets.offsets[glyph_row][t] + byte;
          if (whole) {
            store_lanes(at, row);
          } else {
            store_row_words(at, row, cover, count);
          }
        }
      }
    }
  }
}

}  // namespace

void write_glyph_line(int16_t y, int16_t repeat, const GlyphCell* cells, int16_t count) {
  RowTargets targets;
  if (!plan_rows(y, repeat, &targets)) return;
  GatheredRun run;
  for (const GlyphCell* cell = cells; cell < cells + count;) {
    cell = gather_run(cell, cells + count, &run);
    write_run(targets, run);
  }
}
