// Sixels and symbol art of the frame, drawn by libchafa's canvas (for the picture
// module, platform/picture_module.h).
#include "platform/terminal/terminal_canvas.h"

#include <glib.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/frame_buffer.h"

namespace {

constexpr int kRgbaBytes = 4;
constexpr int kLibchafaDefaultThreads = -1;

// The frame as premultiplied RGBA pixels, scaled to picture_width x picture_height
// (nearest pixel), in the top-left corner of a width x height canvas whose rest is paper.
// Clear paper leaves those pixels to the screen behind, which is cleared in paper colour.
// A row that shows the same frame row as the one above is copied, not worked out again.
void frame_to_pixels(const uint8_t* frame, int picture_width, int picture_height, int width, int height,
                     const DisplayPalette& palette, bool clear_paper, std::vector<uint8_t>* pixels) {
  const auto rgba = [](uint32_t colour) {
    return std::array<uint8_t, kRgbaBytes>{red(colour), green(colour), blue(colour), 0xFF};
  };
  const auto ink = rgba(palette.ink);
  const auto paper = clear_paper ? std::array<uint8_t, kRgbaBytes>{} : rgba(palette.paper);
  const std::size_t row_bytes = static_cast<std::size_t>(width) * kRgbaBytes;
  pixels->resize(row_bytes * height);
  uint8_t* out = pixels->data();
  int previous_frame_row = -1;
  for (int y = 0; y < height; ++y, out += row_bytes) {
    const int frame_row = y < picture_height ? y * kFrameHeight / picture_height : kFrameHeight;
    if (frame_row == previous_frame_row) {
      std::memcpy(out, out - row_bytes, row_bytes);
      continue;
    }
    previous_frame_row = frame_row;
    const uint8_t* row = frame + frame_buffer_row_offset(frame_row);
    for (int x = 0; x < width; ++x) {
      const bool lit =
          frame_row < kFrameHeight && x < picture_width && frame_row_pixel_lit(row, x * kFrameWidth / picture_width);
      std::memcpy(out + static_cast<std::size_t>(x) * kRgbaBytes, lit ? ink.data() : paper.data(), kRgbaBytes);
    }
  }
}

ChafaCanvasConfig* canvas_config(const TerminalLayout& layout, const TerminalAbilities& abilities,
                                 const DisplayPalette& palette) {
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, layout.canvas_columns, layout.canvas_rows);
  chafa_canvas_config_set_fg_color(config, palette.ink);
  chafa_canvas_config_set_bg_color(config, palette.paper);
  // Two flat colours: no contrast stretching, no dithering.
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  if (layout.graphics == TerminalGraphics::kSymbols) {
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    // Symbols in the terminal's two colours, inverted where needed; those two colours are
    // set to ink and paper, so every cell shows exactly the palette.
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_FGBG_BGFG);
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(symbols, abilities.symbols);
    chafa_canvas_config_set_symbol_map(config, symbols);
    chafa_symbol_map_unref(symbols);
  } else {
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
    // Two colours: a palette of the two, with no search for the best one.
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_FGBG);
    chafa_canvas_config_set_cell_geometry(config, layout.cell_width, layout.cell_height);
  }
  return config;
}

// Symbol art comes as rows separated by newlines; each row is put in its place.
void append_symbol_rows(const GString* art, int left_column, std::string* out) {
  const char* row_start = art->str;
  const char* end = art->str + art->len;
  for (int row = 0; row_start < end; ++row) {
    const char* row_end = static_cast<const char*>(std::memchr(row_start, '\n', end - row_start));
    if (row_end == nullptr) row_end = end;
    terminal_cursor_to(row, left_column, out);
    out->append(row_start, row_end);
    row_start = row_end + 1;
  }
}


// libchafa starts a pool of worker threads for each picture, and glib keeps only two
// idle threads for reuse, so most pages would start their workers anew. Twice the pool's
// size stays idle, as one page's pools may overlap while their threads wind down.
void keep_libchafa_workers_idle() {
  static const bool kept = [] {
    g_thread_pool_set_max_unused_threads(2 * chafa_get_n_actual_threads());
    return true;
  }();
  static_cast<void>(kept);
}

}  // namespace

// Sixels or symbol art, drawn by libchafa.
void terminal_canvas_picture(const uint8_t* frame, const TerminalLayout& layout, const TerminalAbilities& abilities,
                             const DisplayPalette& palette, const std::string& colours, std::string* out) {
  static std::vector<uint8_t> pixels;
  int width = kFrameWidth;
  int height = kFrameShapeHeight;
  int picture_width = kFrameWidth;
  int picture_height = kFrameShapeHeight;
  if (layout.graphics == TerminalGraphics::kSixel) {
    width = layout.canvas_columns * layout.cell_width;
    height = layout.canvas_rows * layout.cell_height;
    picture_width = layout.picture_width;
    picture_height = layout.picture_height;
  }
  // Sixels then carry only the ink.
  frame_to_pixels(frame, picture_width, picture_height, width, height, palette,
                  layout.graphics == TerminalGraphics::kSixel, &pixels);
  keep_libchafa_workers_idle();
  ChafaCanvasConfig* config = canvas_config(layout, abilities, palette);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  // Two-colour sixels of the frame's width or less take less time on one thread than on
  // libchafa's pool of workers, which only an enlarged picture (four times the pixels or
  // more) repays; symbol art gains from the pool.
  const bool one_thread = layout.graphics == TerminalGraphics::kSixel && layout.picture_width <= kFrameWidth;
  if (one_thread) chafa_set_n_threads(1);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_PREMULTIPLIED, pixels.data(), width, height,
                               width * kRgbaBytes);
  // libchafa ends inversions by resetting every attribute; the palette must survive it.
  ChafaTermInfo* info = chafa_term_info_copy(abilities.term_info);
  const std::string reset = chafa_term_info_get_seq(info, CHAFA_TERM_SEQ_RESET_ATTRIBUTES) + colours;
  chafa_term_info_set_seq(info, CHAFA_TERM_SEQ_RESET_ATTRIBUTES, reset.c_str(), nullptr);
  GString* encoded = chafa_canvas_print(canvas, info);
  if (one_thread) chafa_set_n_threads(kLibchafaDefaultThreads);
  chafa_term_info_unref(info);
  if (layout.graphics == TerminalGraphics::kSymbols) {
    append_symbol_rows(encoded, layout.left_column, out);
  } else {
    terminal_cursor_to(0, layout.left_column, out);
    out->append(encoded->str, encoded->len);
  }
  g_string_free(encoded, TRUE);
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
}

