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

// Returns whether any of the line's rows is on the screen. Each glyph row's count is
// kept in a register: the rows of one glyph row follow each other.
bool plan_rows(int16_t y, int16_t repeat, RowTargets* targets) {
  bool any = false;
  int32_t row = y;
  for (int glyph_row = 0; glyph_row < kGlyphCellRows; ++glyph_row) {
    int16_t count = 0;
    for (int16_t shown = 0; shown < repeat; ++shown, ++row) {
      if (row < 0 || row >= screen_geometry.height) continue;
      targets->offsets[glyph_row][count++] = pixel_address(0, static_cast<int16_t>(row));
    }
    targets->counts[glyph_row] = count;
    any = any || count > 0;
  }
  return any;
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

// The bits of the run's word `index` that the run covers, in frame order.
uint32_t word_cover(const GatheredRun& run, int index) {
  uint32_t cover = kAllBits;
  if (index == 0) cover = run.first_cover;
  if (index == run.word_count - 1) cover &= run.last_cover;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  cover = __builtin_bswap32(cover);
#endif
  return cover;
}

// The run's words in groups of four, each turned round to four words of a row and
// stored at once; `groups` of them from the first.
void write_word_groups(const RowTargets& targets, const GatheredRun& run, int groups) {
  for (int first = 0; first < groups * kLanes; first += kLanes) {
    const Lanes cover = {word_cover(run, first), kAllBits, kAllBits, word_cover(run, first + kLanes - 1)};
    const bool whole = cover[0] == kAllBits && cover[kLanes - 1] == kAllBits;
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
          store_lanes(at, whole ? row : (load_frame_lanes(at) & ~cover) | (row & cover));
        }
      }
    }
  }
}

// The run's last words, fewer than four from `first` on, word by word.
void write_last_words(const RowTargets& targets, const GatheredRun& run, int first) {
  for (int index = first; index < run.word_count; ++index) {
    const uint32_t cover = word_cover(run, index);
    GatheredWord ordered;
    for (int g = 0; g < kRowGroups; ++g) ordered.groups[g] = frame_order(run.words[index].groups[g]);
    const int32_t byte = (run.first_word + index) * kWordBytes;
    for (int glyph_row = 0; glyph_row < kGlyphCellRows; ++glyph_row) {
      const uint32_t word = ordered.groups[glyph_row / kLanes][glyph_row % kLanes];
      for (int t = 0; t < targets.counts[glyph_row]; ++t) {
        const int32_t at = targets.offsets[glyph_row][t] + byte;
        store_word(at, (load_word(at) & ~cover) | (word & cover));
      }
    }
  }
}

void write_run(const RowTargets& targets, const GatheredRun& run) {
  const int groups = run.word_count / kLanes;
  write_word_groups(targets, run, groups);
  if (groups * kLanes < run.word_count) write_last_words(targets, run, groups * kLanes);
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
