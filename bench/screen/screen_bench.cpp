// Glyph drawing costs side by side: both blitters at the two drawn glyph sizes, aligned
// and unaligned, the 2x scaler, a plain memcpy of as many frame-buffer bytes as a blit
// covers, one whole double-size page blitted glyph by glyph, and a line of glyphs in
// drawn form through the line writer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/frame_buffer.h"
#include "screen/blit.h"
#include "screen/glyph_line.h"
#include "screen/screen.h"

namespace {

using Blitter = int16_t (*)(int16_t, int16_t, int16_t, int16_t, const uint8_t*);

constexpr int16_t kGlyphRows = 24;
constexpr int16_t kBlitY = 40;
constexpr int16_t kPageLines = 7;
constexpr int16_t kGlyphsPerLine = 32;
constexpr int16_t kLinePitch = 28;
constexpr int16_t kKoreanWidth = 10;
constexpr int16_t kKoreanHeight = 12;
constexpr int kDistinctGlyphs = 64;

std::vector<uint8_t> random_bytes(std::size_t count, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& byte : bytes) {
    byte = static_cast<uint8_t>(rng());
  }
  return bytes;
}

void blit_glyph(benchmark::State& state, Blitter blit, int16_t width, int16_t x) {
  screen_init();
  const std::vector<uint8_t> glyph =
      random_bytes(static_cast<std::size_t>(bitmap_stride(width) * kGlyphRows), 1);
  for (auto _ : state) {
    blit(x, kBlitY, width, kGlyphRows, glyph.data());
    benchmark::ClobberMemory();
  }
}

// 20 x 24 covers 3 byte columns at x = 80 and 4 at x = 85; 12 x 24 covers 2 and 3.
BENCHMARK_CAPTURE(blit_glyph, edges_and_middle_20x24_aligned, blit_bitmap_edges_and_middle, 20, 80);
BENCHMARK_CAPTURE(blit_glyph, edges_and_middle_20x24_unaligned, blit_bitmap_edges_and_middle, 20, 85);
BENCHMARK_CAPTURE(blit_glyph, edges_and_middle_12x24_aligned, blit_bitmap_edges_and_middle, 12, 80);
BENCHMARK_CAPTURE(blit_glyph, edges_and_middle_12x24_unaligned, blit_bitmap_edges_and_middle, 12, 85);
BENCHMARK_CAPTURE(blit_glyph, per_byte_case_20x24_aligned, blit_bitmap_per_byte_case, 20, 80);
BENCHMARK_CAPTURE(blit_glyph, per_byte_case_20x24_unaligned, blit_bitmap_per_byte_case, 20, 85);
BENCHMARK_CAPTURE(blit_glyph, per_byte_case_12x24_aligned, blit_bitmap_per_byte_case, 12, 80);
BENCHMARK_CAPTURE(blit_glyph, per_byte_case_12x24_unaligned, blit_bitmap_per_byte_case, 12, 85);

// The floor for a blit: the bytes it covers copied in one block.
void memcpy_frame_bytes(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::vector<uint8_t> source = random_bytes(count, 2);
  for (auto _ : state) {
    std::memcpy(frame_buffer + pixel_address(80, kBlitY), source.data(), count);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(memcpy_frame_bytes)->Arg(2 * kGlyphRows)->Arg(3 * kGlyphRows)->Arg(4 * kGlyphRows);

void scale_korean_glyph(benchmark::State& state) {
  const std::vector<uint8_t> glyph = random_bytes(2 * kKoreanHeight, 3);
  std::vector<uint8_t> scaled(
      static_cast<std::size_t>(scale_glyph_2x(kKoreanWidth, kKoreanHeight, nullptr, nullptr)));
  for (auto _ : state) {
    scale_glyph_2x(kKoreanWidth, kKoreanHeight, glyph.data(), scaled.data());
    benchmark::DoNotOptimize(scaled.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(scale_korean_glyph);

// A full page of the double-size build: every Korean glyph scaled, then blitted.
void double_size_page(benchmark::State& state) {
  screen_init();
  const std::size_t glyph_bytes = 2 * kKoreanHeight;
  const std::vector<uint8_t> glyphs = random_bytes(glyph_bytes * kDistinctGlyphs, 4);
  std::vector<uint8_t> scaled(
      static_cast<std::size_t>(scale_glyph_2x(kKoreanWidth, kKoreanHeight, nullptr, nullptr)));
  for (auto _ : state) {
    int glyph = 0;
    for (int16_t line = 0; line < kPageLines; ++line) {
      for (int16_t column = 0; column < kGlyphsPerLine; ++column) {
        scale_glyph_2x(kKoreanWidth, kKoreanHeight, glyphs.data() + glyph_bytes * glyph, scaled.data());
        blit_bitmap_edges_and_middle(static_cast<int16_t>(column * 2 * kKoreanWidth),
                                     static_cast<int16_t>(line * kLinePitch), 2 * kKoreanWidth,
                                     2 * kKoreanHeight, scaled.data());
        glyph = (glyph + 1) % kDistinctGlyphs;
      }
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(double_size_page)->Unit(benchmark::kMicrosecond);

// The line writer: one line of 32 Korean glyphs of 20 x 24, in their drawn form, at an
// aligned and an unaligned x; the time per glyph is the time over 32, to set beside
// blit_glyph and memcpy_frame_bytes/72 (the 72 frame-buffer bytes of one such glyph).
void write_korean_line(benchmark::State& state) {
  screen_init();
  const std::vector<uint8_t> bits = random_bytes(sizeof(DrawnGlyph) * kDistinctGlyphs, 5);
  std::vector<DrawnGlyph> glyphs(kDistinctGlyphs);
  for (int g = 0; g < kDistinctGlyphs; ++g) {
    for (int row = 0; row < kGlyphCellRows; ++row) {
      glyphs[g].rows[row] = (bits[static_cast<std::size_t>(g * kGlyphCellRows + row)] * 0x9E3779B1u) & 0xFFFFF000u;
    }
  }
  const auto x0 = static_cast<int16_t>(state.range(0));
  // The line's cells one after another, as the page renderer hands over a run.
  struct Cells {
    const DrawnGlyph* glyphs;
    int16_t x0;
    int16_t given;
    int16_t count;
    int32_t first_x() const { return x0; }
    bool more() const { return given < count; }
    const DrawnGlyph* next() { return &glyphs[given++ % kDistinctGlyphs]; }
    int32_t x() const { return x0 + (given - 1) * width(); }
    int32_t width() const { return 2 * kKoreanWidth; }
  };
  const int16_t count = x0 == 0 ? kGlyphsPerLine : kGlyphsPerLine - 1;
  GlyphLine line;
  for (auto _ : state) {
    glyph_line_begin(&line, kBlitY, 2);
    glyph_line_put_run(&line, Cells{glyphs.data(), x0, 0, count});
    glyph_line_flush(&line);
    benchmark::ClobberMemory();
  }
  state.counters["per_glyph"] = benchmark::Counter(static_cast<double>(count),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(write_korean_line)->Arg(0)->Arg(5);

}  // namespace
