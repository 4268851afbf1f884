#include "screen/glyph_line.h"

#include <algorithm>
#include <cstring>

#include "platform/frame_buffer.h"
#include "screen/screen.h"

namespace {

constexpr int kWordBits = 32;
constexpr int kMostRepeat = 2;
constexpr uint32_t kAllBits = ~0u;

// A screen row that a line draws on: the glyph row it shows and where it begins.
struct RowTarget {
  int16_t glyph_row;
  int32_t offset;
};

struct RowTargets {
  RowTarget rows[kGlyphCellRows * kMostRepeat];
  int count;
};

// The frame offset of the row after screen row y, stepped from y's: an even row's
// successor lies in the odd bank at the same place, an odd row's one row on in the
// even bank.
int32_t next_row_offset(int32_t offset, int32_t y) {
  return (y % 2 == 0) ? offset + kOddRowBankOffset : offset - kOddRowBankOffset + screen_geometry.bytes_per_row;
}

RowTargets plan_rows(int16_t y, int16_t repeat) {
  RowTargets targets{};
  const int32_t first = y < 0 ? 0 : y;
  const int32_t last = std::min<int32_t>(y + kGlyphCellRows * repeat, screen_geometry.height) - 1;
  if (first > last) return targets;
  int32_t offset = pixel_address(0, static_cast<int16_t>(first));
  for (int32_t row = first; row <= last; ++row) {
    targets.rows[targets.count++] = RowTarget{static_cast<int16_t>((row - y) / repeat), offset};
    offset = next_row_offset(offset, row);
  }
  return targets;
}

// Frame words hold their leftmost byte first: the most significant bits of a value.
uint32_t load_word(int32_t offset) {
  uint32_t word;
  std::memcpy(&word, frame_buffer + offset, sizeof word);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  word = __builtin_bswap32(word);
#endif
  return word;
}

void store_word(int32_t offset, uint32_t word) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  word = __builtin_bswap32(word);
#endif
  std::memcpy(frame_buffer + offset, &word, sizeof word);
}

// Two glyph rows side by side in one register: a run's rows are gathered in pairs.
using RowPair = uint64_t __attribute__((vector_size(16)));
constexpr int kRowPairs = kGlyphCellRows / 2;

// The bits of one run gathered for every glyph row: `pending` bits, the oldest at the
// top, that begin at byte `byte` (the bits of that byte before the run's are kept).
struct RunBits {
  RowPair pairs[kRowPairs];
  int pending;
  int32_t byte;
  uint32_t replace;  // the bits of the next word that the run covers from its left
};

// Every glyph row's pending bits moved down by shift, one value a row.
void shifted_rows(const RunBits& run, int shift, uint64_t* rows) {
  for (int pair = 0; pair < kRowPairs; ++pair) {
    const RowPair moved = run.pairs[pair] >> shift;
    rows[2 * pair] = moved[0];
    rows[2 * pair + 1] = moved[1];
  }
}

// The first 32 pending bits of every row into the word at byte, its uncovered bits kept.
void write_word(const RowTargets& targets, RunBits* run) {
  run->pending -= kWordBits;
  uint64_t rows[kGlyphCellRows];
  shifted_rows(*run, run->pending, rows);
  if (run->replace == kAllBits) {
    for (int i = 0; i < targets.count; ++i) {
      const RowTarget& target = targets.rows[i];
      store_word(target.offset + run->byte, static_cast<uint32_t>(rows[target.glyph_row]));
    }
  } else {
    for (int i = 0; i < targets.count; ++i) {
      const RowTarget& target = targets.rows[i];
      const int32_t at = target.offset + run->byte;
      const auto bits = static_cast<uint32_t>(rows[target.glyph_row]);
      store_word(at, (load_word(at) & ~run->replace) | (bits & run->replace));
    }
  }
  run->byte += kWordBits / 8;
  run->replace = kAllBits;
}

// The last bits, fewer than a word, byte by byte: the bytes after them are not the
// run's and may lie past the row's end.
void write_tail(const RowTargets& targets, const RunBits& run) {
  if (run.pending == 0) return;
  const int shift = kWordBits - run.pending;
  const uint32_t replace = run.replace & (kAllBits << shift);
  const int bytes = (run.pending + 7) / 8;
  uint64_t rows[kGlyphCellRows];
  shifted_rows(run, 0, rows);
  for (int i = 0; i < targets.count; ++i) {
    const RowTarget& target = targets.rows[i];
    const auto bits = static_cast<uint32_t>(rows[target.glyph_row] << shift);
    for (int k = 0; k < bytes; ++k) {
      const int down = kWordBits - 8 * (k + 1);
      const auto mask = static_cast<uint8_t>(replace >> down);
      uint8_t& byte = frame_buffer[target.offset + run.byte + k];
      byte = static_cast<uint8_t>((byte & ~mask) | (static_cast<uint8_t>(bits >> down) & mask));
    }
  }
}

// Cells that follow each other without a gap.
void write_run(const RowTargets& targets, const GlyphCell* cells, int16_t count) {
  RunBits run{};
  run.byte = cells[0].x / 8;
  run.pending = cells[0].x % 8;
  run.replace = kAllBits >> run.pending;
  for (const GlyphCell* cell = cells; cell < cells + count; ++cell) {
    const auto* glyph_pairs = reinterpret_cast<const RowPair*>(cell->glyph->rows);
    for (int pair = 0; pair < kRowPairs; ++pair) run.pairs[pair] = run.pairs[pair] << cell->width | glyph_pairs[pair];
    run.pending += cell->width;
    if (run.pending >= kWordBits) write_word(targets, &run);
  }
  write_tail(targets, run);
}

}  // namespace

void write_glyph_line(int16_t y, int16_t repeat, const GlyphCell* cells, int16_t count) {
  const RowTargets targets = plan_rows(y, repeat);
  if (targets.count == 0) return;
  int16_t first = 0;
  for (int16_t i = 1; i <= count; ++i) {
    if (i == count || cells[i].x != cells[i - 1].x + cells[i - 1].width) {
      write_run(targets, cells + first, static_cast<int16_t>(i - first));
      first = i;
    }
  }
}
