#include "screen/glyph_line.h"

#include <cstring>

#include "platform/frame_buffer.h"
#include "screen/screen.h"

namespace {

using namespace glyph_line_detail;

// The words gathered are turned round to the frame's rows four at a time and stored 16
// bytes a row.
using HalfLanes = uint16_t __attribute__((vector_size(16)));
constexpr int kWordBytes = kWordBits / 8;

using Bytes = uint8_t __attribute__((vector_size(16)));

// The writers are compiled once for every processor and, where there is one, once for
// those with a byte shuffle: everything they call is inlined into them.
#define ALWAYS_INLINE [[gnu::always_inline]] inline

// Frame words hold their leftmost byte first: the most significant bits of a lane.
template <bool kByteShuffle>
ALWAYS_INLINE Lanes frame_order(Lanes lanes) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if constexpr (kByteShuffle) {
    const auto bytes = __builtin_bit_cast(Bytes, lanes);
    return __builtin_bit_cast(
        Lanes, __builtin_shufflevector(bytes, bytes, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
  }
  auto halves = __builtin_bit_cast(HalfLanes, lanes);
  halves = (halves << 8) | (halves >> 8);
  halves = __builtin_shufflevector(halves, halves, 1, 0, 3, 2, 5, 4, 7, 6);
  lanes = __builtin_bit_cast(Lanes, halves);
#endif
  return lanes;
}

// Four words of four glyph rows, word by word, turned into the rows' four words each.
ALWAYS_INLINE void rows_of_words(const Lanes* words, Lanes* rows) {
  const Lanes low = __builtin_shufflevector(words[0], words[1], 0, 4, 1, 5);
  const Lanes high = __builtin_shufflevector(words[0], words[1], 2, 6, 3, 7);
  const Lanes low_next = __builtin_shufflevector(words[2], words[3], 0, 4, 1, 5);
  const Lanes high_next = __builtin_shufflevector(words[2], words[3], 2, 6, 3, 7);
  rows[0] = __builtin_shufflevector(low, low_next, 0, 1, 4, 5);
  rows[1] = __builtin_shufflevector(low, low_next, 2, 3, 6, 7);
  rows[2] = __builtin_shufflevector(high, high_next, 0, 1, 4, 5);
  rows[3] = __builtin_shufflevector(high, high_next, 2, 3, 6, 7);
}

// The run's words, from the word holding its first pixel to the one holding its last,
// and the bits of its first and last words that it covers.
struct RunWords {
  const GatheredWord* words;
  const uint32_t* holes;
  int first_word;
  int word_count;
  uint32_t first_cover;
  uint32_t last_cover;
};

ALWAYS_INLINE void store_lanes(uint8_t* at, Lanes lanes) { std::memcpy(at, &lanes, sizeof lanes); }

ALWAYS_INLINE Lanes load_frame_lanes(const uint8_t* at) {
  Lanes lanes;
  std::memcpy(&lanes, at, sizeof lanes);
  return lanes;
}

ALWAYS_INLINE void store_word(uint8_t* at, uint32_t word) { std::memcpy(at, &word, sizeof word); }

ALWAYS_INLINE uint32_t load_word(const uint8_t* at) {
  uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The bits of the run's word `index` that the run covers, in frame order.
ALWAYS_INLINE uint32_t word_cover(const RunWords& run, int index) {
  uint32_t cover = ~run.holes[index];
  if (index == 0) cover &= run.first_cover;
  if (index == run.word_count - 1) cover &= run.last_cover;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  cover = __builtin_bswap32(cover);
#endif
  return cover;
}

// The bits of the run's four words from `first` on that it covers, in frame order.
template <bool kByteShuffle>
ALWAYS_INLINE Lanes group_cover(const RunWords& run, int first) {
  Lanes cover = ~load_lanes(run.holes + first);
  if (first == 0) cover[0] &= run.first_cover;
  if (first + kLanes == run.word_count) cover[kLanes - 1] &= run.last_cover;
  return frame_order<kByteShuffle>(cover);
}

ALWAYS_INLINE bool all_bits(Lanes lanes) {
  using Halves = uint64_t __attribute__((vector_size(16)));
  const auto halves = __builtin_bit_cast(Halves, lanes);
  return (halves[0] & halves[1]) == ~uint64_t{0};
}

// How many screen rows glyph row r draws on: kShown for a line all of whose rows are on
// the screen, so that the count is known where it is written; the line's count for 0.
template <int kShown>
ALWAYS_INLINE int shown_rows(const GlyphLine& line, int glyph_row) {
  return kShown > 0 ? kShown : line.counts[glyph_row];
}

// The frame rows a line covers at most, and each one's offset from the line's first, for
// a first row in the even bank and in the odd one.
constexpr int kMostLineRows = kGlyphCellRows * kMostRepeat;
struct RowSteps {
  int32_t from[2][kMostLineRows];
};
constexpr RowSteps row_steps_table() {
  RowSteps steps{};
  for (int parity = 0; parity < 2; ++parity) {
    for (int k = 0; k < kMostLineRows; ++k) {
      steps.from[parity][k] = frame_buffer_row_offset(parity + k) - frame_buffer_row_offset(parity);
    }
  }
  return steps;
}
constexpr RowSteps kRowSteps = row_steps_table();

// Where the t-th screen row of glyph row r begins. A line all of whose rows are on the
// screen (kShown rows a glyph row, its first in the bank of kParity) steps from its first
// row by offsets known where they are written, so that each store carries its own; any
// other reads the line's table.
template <int kShown, int kParity>
ALWAYS_INLINE uint8_t* shown_row(const GlyphLine& line, uint8_t* first_row, int glyph_row, int t) {
  if constexpr (kShown > 0) {
    return first_row + kRowSteps.from[kParity][glyph_row * kShown + t];
  } else {
    return frame_buffer + line.offsets[glyph_row][t];
  }
}

// The run's words in groups of four, each turned round to four words of a row and
// stored at once; `groups` of them from the first.
template <bool kByteShuffle, int kShown, int kParity>
ALWAYS_INLINE void write_word_groups(const GlyphLine& line, const RunWords& run, int groups) {
  uint8_t* const first_row = frame_buffer + line.first_row;
  for (int first = 0; first < groups * kLanes; first += kLanes) {
    const Lanes cover = group_cover<kByteShuffle>(run, first);
    const bool whole = all_bits(cover);
    const int32_t byte = (run.first_word + first) * kWordBytes;
    for (int g = 0; g < kRowGroups; ++g) {
      const Lanes words[kLanes] = {run.words[first].groups[g], run.words[first + 1].groups[g],
                                   run.words[first + 2].groups[g], run.words[first + 3].groups[g]};
      Lanes rows[kLanes];
      rows_of_words(words, rows);
      for (int lane = 0; lane < kLanes; ++lane) {
        const int glyph_row = g * kLanes + lane;
        const Lanes row = frame_order<kByteShuffle>(rows[lane]);
        for (int t = 0; t < shown_rows<kShown>(line, glyph_row); ++t) {
          uint8_t* at = shown_row<kShown, kParity>(line, first_row, glyph_row, t) + byte;
          store_lanes(at, whole ? row : (load_frame_lanes(at) & ~cover) | (row & cover));
        }
      }
    }
  }
}

// The run's last words, fewer than four from `first` on, word by word.
template <bool kByteShuffle, int kShown, int kParity>
ALWAYS_INLINE void write_last_words(const GlyphLine& line, const RunWords& run, int first) {
  uint8_t* const first_row = frame_buffer + line.first_row;
  for (int index = first; index < run.word_count; ++index) {
    const uint32_t cover = word_cover(run, index);
    GatheredWord ordered;
    for (int g = 0; g < kRowGroups; ++g) ordered.groups[g] = frame_order<kByteShuffle>(run.words[index].groups[g]);
    const int32_t byte = (run.first_word + index) * kWordBytes;
    for (int glyph_row = 0; glyph_row < kGlyphCellRows; ++glyph_row) {
      const uint32_t word = ordered.groups[glyph_row / kLanes][glyph_row % kLanes];
      for (int t = 0; t < shown_rows<kShown>(line, glyph_row); ++t) {
        uint8_t* at = shown_row<kShown, kParity>(line, first_row, glyph_row, t) + byte;
        store_word(at, (load_word(at) & ~cover) | (word & cover));
      }
    }
  }
}

template <bool kByteShuffle, int kShown, int kParity = 0>
ALWAYS_INLINE void write_rows(const GlyphLine& line, const RunWords& run) {
  const int groups = run.word_count / kLanes;
  write_word_groups<kByteShuffle, kShown, kParity>(line, run, groups);
  if (groups * kLanes < run.word_count) {
    write_last_words<kByteShuffle, kShown, kParity>(line, run, groups * kLanes);
  }
}

template <bool kByteShuffle>
ALWAYS_INLINE void write_run(const GlyphLine& line, const RunWords& run) {
  const bool odd = line.first_row >= kOddRowBankOffset;
  if (!line.all_rows_shown) {
    write_rows<kByteShuffle, 0>(line, run);
  } else if (line.repeat == 1) {
    odd ? write_rows<kByteShuffle, 1, 1>(line, run) : write_rows<kByteShuffle, 1, 0>(line, run);
  } else {
    odd ? write_rows<kByteShuffle, kMostRepeat, 1>(line, run) : write_rows<kByteShuffle, kMostRepeat, 0>(line, run);
  }
}

// The run by value: a reference into the caller's frame would be read again after every
// store, as the frame's bytes may alias anything.
using RunWriter = void (*)(const GlyphLine& line, RunWords run);

void write_run_by_shifts(const GlyphLine& line, RunWords run) { write_run<false>(line, run); }

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) void write_run_by_byte_shuffle(const GlyphLine& line, RunWords run) {
  write_run<true>(line, run);
}
// The same with AVX2's three-operand forms, which need no copies of registers.
__attribute__((target("avx2"))) void write_run_by_wide_vectors(const GlyphLine& line, RunWords run) {
  write_run<true>(line, run);
}
bool processor_has(GlyphInstructions instructions) {
  __builtin_cpu_init();
  switch (instructions) {
    case GlyphInstructions::kBase:
      return true;
    case GlyphInstructions::kByteShuffle:
      return __builtin_cpu_supports("ssse3");
    case GlyphInstructions::kWideVectors:
      return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("avx2");
  }
  return false;
}
#else
constexpr RunWriter write_run_by_byte_shuffle = write_run_by_shifts;
constexpr RunWriter write_run_by_wide_vectors = write_run_by_shifts;
bool processor_has(GlyphInstructions instructions) { return instructions == GlyphInstructions::kBase; }
#endif

RunWriter run_writer_for(GlyphInstructions instructions) {
  switch (instructions) {
    case GlyphInstructions::kBase:
      break;
    case GlyphInstructions::kByteShuffle:
      return write_run_by_byte_shuffle;
    case GlyphInstructions::kWideVectors:
      return write_run_by_wide_vectors;
  }
  return write_run_by_shifts;
}

GlyphInstructions most_instructions() {
  if (processor_has(GlyphInstructions::kWideVectors)) return GlyphInstructions::kWideVectors;
  return processor_has(GlyphInstructions::kByteShuffle) ? GlyphInstructions::kByteShuffle : GlyphInstructions::kBase;
}

GlyphInstructions instructions_used = most_instructions();
RunWriter run_writer = run_writer_for(instructions_used);

}  // namespace

void glyph_line_begin(GlyphLine* line, int16_t y, int16_t repeat) {
  line->repeat = repeat;
  line->all_rows_shown = y >= 0 && y + kGlyphCellRows * repeat <= screen_geometry.height;
  line->start = kNoRun;
  line->next_x = kNoRun;
  line->bit = 0;
  line->words = 0;
  line->pending = GatheredWord{};
  std::memset(line->holes, 0, sizeof line->holes);
  if (line->all_rows_shown) {
    line->first_row = frame_buffer_row_offset(y);
    return;
  }
  int32_t row = y;
  for (int glyph_row = 0; glyph_row < kGlyphCellRows; ++glyph_row) {
    int16_t count = 0;
    for (int16_t shown = 0; shown < repeat; ++shown, ++row) {
      if (row < 0 || row >= screen_geometry.height) continue;
      line->offsets[glyph_row][count++] = frame_buffer_row_offset(row);
    }
    line->counts[glyph_row] = count;
  }
}

void glyph_line_flush(GlyphLine* line) {
  if (line->start == kNoRun) return;
  if (line->bit > 0) line->done[line->words++] = line->pending;
  const RunWords run{line->done, line->holes, line->start / kWordBits, line->words,
                     kAllBits >> (line->start % kWordBits), line->bit > 0 ? kAllBits << (kWordBits - line->bit) : kAllBits};
  run_writer(*line, run);
  std::memset(line->holes, 0, sizeof line->holes[0] * line->words);
  line->start = kNoRun;
  line->next_x = kNoRun;
  line->words = 0;
}

void glyph_line_restart(GlyphLine* line, int32_t x) {
  glyph_line_flush(line);
  line->start = x;
  line->next_x = x;
  line->bit = x % kWordBits;
  line->words = 0;
}

bool glyph_instructions_available(GlyphInstructions instructions) { return processor_has(instructions); }

GlyphInstructions glyph_instructions() { return instructions_used; }

void glyph_use_instructions(GlyphInstructions instructions) {
  instructions_used = instructions;
  run_writer = run_writer_for(instructions);
}
