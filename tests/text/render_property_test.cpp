// Rules that hold for every document: the finder and the renderer agree, and a page
// stays inside the text area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "platform/frame_buffer.h"
#include "screen/glyph_line.h"
#include "support/wide_placeholder.h"
#include "text/page_finder.h"
#include "text/render.h"
#include "text_test_support.h"

namespace {

constexpr int16_t L = kLinesPerPage;
constexpr std::size_t kWindowSize = 2000;
constexpr int kDocuments = 60;
constexpr int kWindowsPerDocument = 40;
constexpr std::size_t kDocumentSize = 12000;

struct Window {
  std::size_t start;
  std::size_t end;
};

// Mostly the page loop's own windows, the 2,000 bytes before a position, and now and
// then a short one from the document's start.
Window random_window(std::mt19937& rng, std::size_t document_size) {
  const std::size_t end = std::uniform_int_distribution<std::size_t>(0, document_size)(rng);
  if (rng() % 8 == 0) {
    return {0, std::min(end, kWindowSize)};
  }
  return {end < kWindowSize ? 0 : end - kWindowSize, end};
}

// Lines that hold text or a break; the empty line after a final break is the next page's.
std::size_t page_lines(const std::vector<LaidOutLine>& lines) {
  return !lines.empty() && lines.back().units.empty() ? lines.size() - 1 : lines.size();
}

TEST(FinderAndRenderer, ThePageFoundEndsWhereTheWindowEnds) {
  use_recognisable_fonts();
  for (int seed = 1; seed <= kDocuments; ++seed) {
    const std::string document = random_document(static_cast<uint32_t>(seed), kDocumentSize, 40);
    std::mt19937 rng(static_cast<uint32_t>(seed));
    for (int i = 0; i < kWindowsPerDocument; ++i) {
      const Window window = random_window(rng, document.size());
      const HeapText text = heap_text(std::string_view(document).substr(window.start, window.end - window.start));
      const uint8_t* end = text.end();
      const uint8_t* start = find_previous_page(0, text.begin(), end, L);
      ASSERT_GE(start, text.begin());
      ASSERT_LE(start, end);
      ASSERT_EQ(render_page(0, 0, kPageHeight, start, end), end - start)
          << "seed " << seed << ", window " << window.start << " to " << window.end;
      // A whole page, unless the window holds fewer lines than that.
      const std::size_t lines = page_lines(lay_out(start, end));
      ASSERT_LE(lines, static_cast<std::size_t>(L)) << "seed " << seed;
      if (start > text.begin()) {
        ASSERT_EQ(lines, static_cast<std::size_t>(L)) << "seed " << seed;
      }
    }
  }
}

constexpr uint8_t kSentinel = 0xA5;
constexpr int kBankBytes = 8000;
constexpr int kOddBank = 8192;
constexpr int kRowBytes = 80;

// Rows 196 to 199 of the picture and the 192 bytes after each bank.
std::vector<int> outside_the_text_area() {
  std::vector<int> offsets;
  for (int y = kPageHeight; y < kScreenHeight; ++y) {
    for (int column = 0; column < kRowBytes; ++column) {
      offsets.push_back((y % 2) * kOddBank + (y / 2) * kRowBytes + column);
    }
  }
  for (int offset = kBankBytes; offset < kOddBank; ++offset) {
    offsets.push_back(offset);
    offsets.push_back(kOddBank + offset);
  }
  return offsets;
}

TEST(RenderPageOnAnyDocument, NeverDrawsOutsideTheTextArea) {
  use_recognisable_fonts();
  const std::vector<int> outside = outside_the_text_area();
  for (int seed = 1; seed <= kDocuments; ++seed) {
    const std::string document = random_document(static_cast<uint32_t>(seed) + 1000, kDocumentSize, 200);
    std::mt19937 rng(static_cast<uint32_t>(seed));
    for (int i = 0; i < kWindowsPerDocument; ++i) {
      const std::size_t position = std::uniform_int_distribution<std::size_t>(0, document.size())(rng);
      const HeapText text = heap_text(std::string_view(document).substr(position, kWindowSize));
      std::memset(frame_buffer, 0, sizeof frame_buffer);
      for (int offset : outside) {
        frame_buffer[offset] = kSentinel;
      }
      const int16_t used = render_page(0, 0, kPageHeight, text.begin(), text.end());
      ASSERT_GE(used, 0);
      ASSERT_LE(static_cast<std::size_t>(used), text.size);
      for (int offset : outside) {
        ASSERT_EQ(frame_buffer[offset], kSentinel) << "offset " << offset << ", seed " << seed;
        frame_buffer[offset] = 0;
      }
      ASSERT_TRUE(read_screen().clean) << "seed " << seed << ", position " << position;
    }
  }
}

}  // namespace

namespace {

// Glyphs in their drawn form, written a line at a time, give the very frame that
// looking up, scaling and blitting every glyph on its own gives: on any frame, at any
// left edge and top (cut at every side of the screen), with the placeholder shown or not.
void expect_the_frame_blitting_each_glyph_gives(uint32_t seed, int trials) {
  use_recognisable_fonts();
  std::mt19937 rng(seed);
  std::vector<uint8_t> expected(kFrameBufferSize);
  for (int trial = 0; trial < trials; ++trial) {
    const std::string document = random_document(static_cast<uint32_t>(trial), kWindowSize, 1 + trial % 60);
    const HeapText text = heap_text(document);
    const auto x0 = static_cast<int16_t>(std::uniform_int_distribution<int>(-40, 660)(rng));
    const auto top = static_cast<int16_t>(std::uniform_int_distribution<int>(-40, 220)(rng));
    const auto height = static_cast<int16_t>(std::uniform_int_distribution<int>(1, 260)(rng));
    wide_placeholder_set_shown(trial % 2 == 1);
    for (uint8_t& byte : expected) byte = static_cast<uint8_t>(rng());
    std::memcpy(frame_buffer, expected.data(), expected.size());
    const int16_t used = render_page_glyph_by_glyph(x0, top, height, text.begin(), text.end());
    std::swap_ranges(expected.begin(), expected.end(), frame_buffer);
    ASSERT_EQ(render_page(x0, top, height, text.begin(), text.end()), used) << "trial " << trial;
    ASSERT_EQ(std::memcmp(frame_buffer, expected.data(), expected.size()), 0)
        << "trial " << trial << " at (" << x0 << ", " << top << "), height " << height;
  }
  wide_placeholder_set_shown(false);
}

}  // namespace

TEST(Renderer, DrawsTheFrameThatBlittingEachGlyphGives) { expect_the_frame_blitting_each_glyph_gives(2024, 400); }

// With whichever instructions the processor has.
std::string instructions_name(GlyphInstructions instructions) {
  switch (instructions) {
    case GlyphInstructions::kBase:
      return "Base";
    case GlyphInstructions::kByteShuffle:
      return "ByteShuffle";
    case GlyphInstructions::kWideVectors:
      return "WideVectors";
  }
  return "";
}

class RendererWithInstructions : public testing::TestWithParam<GlyphInstructions> {};

TEST_P(RendererWithInstructions, DrawsTheFrameThatBlittingEachGlyphGives) {
  if (!glyph_instructions_available(GetParam())) GTEST_SKIP() << "not on this processor";
  const GlyphInstructions chosen = glyph_instructions();
  glyph_use_instructions(GetParam());
  expect_the_frame_blitting_each_glyph_gives(2025, 200);
  glyph_use_instructions(chosen);
}

INSTANTIATE_TEST_SUITE_P(Sets, RendererWithInstructions,
                         testing::Values(GlyphInstructions::kBase, GlyphInstructions::kByteShuffle,
                                         GlyphInstructions::kWideVectors),
                         [](const testing::TestParamInfo<GlyphInstructions>& info) {
                           return instructions_name(info.param);
                         });
