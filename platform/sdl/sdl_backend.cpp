// The sdl display back-end: the frame buffer in a window, keys from its keyboard.
#include "platform/sdl/sdl_backend.h"

#include <SDL.h>
#include <glib.h>

#include <langinfo.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/bios.h"
#include "platform/display.h"
#include "platform/frame_buffer.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "platform/sdl/sdl_cells.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_view.h"
#include "platform/sdl/sdl_wake.h"
#include "platform/sdl/sdl_x11.h"
#include "platform/window_module.h"

namespace {

constexpr int kTitleSize = 256;
constexpr int kReasonSize = 512;

struct SdlWindow {
  SDL_Window* window;
  SDL_Renderer* renderer;
  SDL_Texture* texture;
  // What the texture holds, to upload only the rows of a frame that changed.
  uint8_t shown_frame[kFrameBufferSize];
  DisplayPalette shown_palette;
  bool texture_filled;
  // SDL's software renderer draws into the window's surface, so that the rows drawn can
  // be sent alone.
  bool draws_into_surface;
  // The window's size before full screen, given back on leaving it: without a window
  // manager nobody else restores it.
  int windowed_width;
  int windowed_height;
};

SdlWindow sdl;
// The probe's connection to the display is kept for start(): an X server whose only
// client leaves resets, and the window's own connection could find it gone.
bool video_open = false;
uint32_t frame_pixels[kFrameWidth * kFrameHeight];
char window_title[kTitleSize] = "Hanread";

// Without SDL_VIDEODRIVER, only a real display counts: SDL would otherwise settle for
// its offscreen driver and "open" a window nobody sees.
struct DisplayDriver {
  const char* name;
  const char* variable;
};
constexpr DisplayDriver kDisplayDrivers[] = {{"x11", "DISPLAY"}, {"wayland", "WAYLAND_DISPLAY"}};

void append_reason(char* reasons, const char* driver, const char* reason) {
  const std::size_t used = std::strlen(reasons);
  std::snprintf(reasons + used, kReasonSize - used, "%s%s: %s", used > 0 ? "; " : "", driver, reason);
}

int init_video(const char* driver) {
  if (driver != nullptr) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
  return SDL_InitSubSystem(SDL_INIT_VIDEO);
}

// Initialises SDL video on a display; on failure fills reasons with SDL's reasons.
int open_video(char* reasons) {
  reasons[0] = '\0';
  // Signals belong to the platform layer (see sdl_wake.h).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl_x11_keep_compose_table();
  // SDL's software renderer, drawing into the window's memory that the X server shares,
  // is quick enough for a 640 x 200 frame, and loads no OpenGL stack (Mesa's adds about
  // 100 MB). SDL would show that memory through an OpenGL texture unless told not to.
  // Both are defaults that SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION override.
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  if (window_variable_set("SDL_VIDEODRIVER")) {
    if (init_video(nullptr) == 0) return 0;
    append_reason(reasons, std::getenv("SDL_VIDEODRIVER"), SDL_GetError());
    return -1;
  }
  for (const DisplayDriver& driver : kDisplayDrivers) {
    if (!window_variable_set(driver.variable)) continue;
    if (init_video(driver.name) == 0) return 0;
    char where[kReasonSize];
    std::snprintf(where, sizeof where, "%s on %s=%s", driver.name, driver.variable, std::getenv(driver.variable));
    append_reason(reasons, where, SDL_GetError());
  }
  if (reasons[0] == '\0') std::snprintf(reasons, kReasonSize, "neither DISPLAY nor WAYLAND_DISPLAY is set");
  return -1;
}

// SDL's X11 title setter converts through the locale's character set and, in the C
// locale, drops the UTF-8 name and garbles the old one; the title is set under a UTF-8
// character set and the program's locale put back.
void set_window_title() {
  constexpr const char* kUtf8Locale = "C.UTF-8";
  char saved[kTitleSize];
  std::snprintf(saved, sizeof saved, "%s", std::setlocale(LC_CTYPE, nullptr));
  const bool switched = std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0 &&
                        std::setlocale(LC_CTYPE, kUtf8Locale) != nullptr;
  SDL_SetWindowTitle(sdl.window, window_title);
  if (switched) std::setlocale(LC_CTYPE, saved);
}

// The text view draws into the window's own surface, where the page view has a
// renderer scale its frame.
bool text_view() { return settings.view == ViewKind::kText; }

// The glyphs are drawn as 32-bit pixels, which every true-colour screen takes.
int check_text_surface() {
  SDL_Surface* surface = SDL_GetWindowSurface(sdl.window);
  if (surface == nullptr) return -1;
  if (surface->format->BytesPerPixel == sizeof(uint32_t)) return 0;
  SDL_SetError("the text view needs a screen of 24 or 32 bits a pixel");
  return -1;
}

// The first window of the page view: the largest whole multiple of the view that fits
// the desktop. The text view's holds the grid of HANREAD_TEXT_SIZE, as a terminal
// opens at its 80 x 24, within the desktop: a larger window is only more pixels to
// fill and send before the first page shows.
PixelSize first_window_size() {
  SDL_Rect desktop;
  const bool bounded = SDL_GetDisplayUsableBounds(0, &desktop) == 0;
  if (text_view()) {
    const PixelSize cells = sdl_cells_pixel_size(settings.text_size);
    return bounded ? PixelSize{std::min(cells.width, desktop.w), std::min(cells.height, desktop.h)} : cells;
  }
  const int scale = bounded ? view_scale_to_fit(desktop.w, desktop.h) : 1;
  return {kViewWidth * scale, kViewHeight * scale};
}

// A lost X connection leaves everything as it is: the process is about to end, and
// SDL would talk to the dead server. Hiding first lets a server that dies during the
// teardown (a quit and the server's end at once) be seen rather than waited for.
void destroy_window() {
  if (sdl.window != nullptr) sdl_x11_hide_window(sdl.window);
  if (sdl_x11_connection_lost()) return;
  if (sdl.texture != nullptr) SDL_DestroyTexture(sdl.texture);
  if (sdl.renderer != nullptr) SDL_DestroyRenderer(sdl.renderer);
  if (sdl.window != nullptr) SDL_DestroyWindow(sdl.window);
  sdl_cells_forget();
  sdl.texture = nullptr;
  sdl.renderer = nullptr;
  sdl.window = nullptr;
  sdl.texture_filled = false;
}

// Hidden until graphics mode, and at least until the renderer is made: a GL renderer
// makes SDL replace the window with one of a GL visual, and the first would flash up
// and vanish.
int create_window() {
  const PixelSize size = first_window_size();
  sdl.window = SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (sdl.window == nullptr) return -1;
  set_window_title();
  if (text_view()) return check_text_surface();
  sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
  if (sdl.renderer == nullptr) return -1;
  SDL_RendererInfo info;
  sdl.draws_into_surface = SDL_GetRendererInfo(sdl.renderer, &info) == 0 && std::strcmp(info.name, "software") == 0;
  // Without alpha, so that copying it blends nothing, and in the form of an X11
  // window's memory, so that the software renderer copies it with a plain stretch.
  sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                  kFrameWidth, kFrameHeight);
  return sdl.texture != nullptr ? 0 : -1;
}

// On failure says why and leaves no window behind.
int make_window() {
  if (create_window() == 0) return 0;
  std::fprintf(stderr, "hanread: cannot open a window: %s\n", SDL_GetError());
  destroy_window();
  return -1;
}

// The window is made here, hidden, so that a display on which no renderer works (an
// 8-bit screen) fails at start-up, where the default display gives way to the next.
int start_window() {
  char reasons[kReasonSize];
  if (!video_open && open_video(reasons) != 0) {
    std::fprintf(stderr, "hanread: cannot open a window: %s\n", reasons);
    return -1;
  }
  video_open = true;
  if (make_window() == 0) return 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  video_open = false;
  return -1;
}

// Without its font there is no text view.
int sdl_start() {
  if (text_view() && sdl_cells_start(settings.font_pattern) != 0) return -1;
  return start_window();
}

bool window_usable() { return sdl.window != nullptr && !sdl_x11_connection_lost(); }

int sdl_enter_graphics() {
  if (sdl.window == nullptr && make_window() != 0) return -1;
  SDL_ShowWindow(sdl.window);
  // Characters come from key events; no input method is wanted.
  SDL_StopTextInput();
  if (sdl_wake_on_quit_signal() != 0) {
    std::fprintf(stderr, "hanread: a signal will quit only at the next window event\n");
  }
  sdl_x11_watch_window(sdl.window);
  return 0;
}

// The place is saved before the display is let go, and the display has a bounded time
// to let the program go (see sdl_x11.h).
void sdl_leave_graphics() {
  display_save_now();
  sdl_x11_bound_the_end();
  destroy_window();
  sdl_x11_end_done();
}

// The band of a view in whole steps alone, drawn into the window's surface and sent
// (the prompt line: a few rows, where a whole window of 1920 x 1200 is 9 MB to send).
// Nearest-neighbour steps of a whole scale put each row where a whole draw puts it.
bool draw_band(const ViewRect& view, FrameRows rows) {
  const SDL_Rect source = {0, rows.first, kFrameWidth, rows.count};
  const ViewRect band = view_rows_rect(view, rows);
  const SDL_Rect target = {band.x, band.y, band.width, band.height};
  SDL_SetTextureScaleMode(sdl.texture, SDL_ScaleModeNearest);
  return SDL_RenderCopy(sdl.renderer, sdl.texture, &source, &target) == 0 && SDL_RenderFlush(sdl.renderer) == 0 &&
         SDL_UpdateWindowSurfaceRects(sdl.window, &target, 1) == 0;
}

// Paper around the view, the view scaled in whole steps (or shrunk to fit a window too
// small for it, smoothed so that thin strokes stay). Drawing is in device pixels, so a
// high-DPI screen gets as many pixels per unit as it has. Rows that changed alone are
// drawn where they can be.
void draw_window(FrameRows rows = kAllFrameRows) {
  int width = 0;
  int height = 0;
  if (SDL_GetRendererOutputSize(sdl.renderer, &width, &height) != 0) return;
  const ViewRect view = view_rect_in(width, height);
  const bool band = sdl.draws_into_surface && !view_is_shrunk(view) && rows.count < kFrameHeight;
  if (band && draw_band(view, rows)) return;
  const SDL_Rect target = {view.x, view.y, view.width, view.height};
  SDL_SetTextureScaleMode(sdl.texture, view_is_shrunk(view) ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  const uint32_t paper = sdl.shown_palette.paper;
  SDL_SetRenderDrawColor(sdl.renderer, paper >> 16 & 0xFF, paper >> 8 & 0xFF, paper & 0xFF, 0xFF);
  // The view covers what it is drawn over; only a border needs paper.
  if (view.width != width || view.height != height) SDL_RenderClear(sdl.renderer);
  SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &target);
  SDL_RenderPresent(sdl.renderer);
}

// The rows that differ from what the texture holds: all of them in a texture not yet
// filled or for another palette.
FrameRows rows_to_upload(const uint8_t* frame) {
  if (!sdl.texture_filled || sdl.shown_palette.ink != display_palette.ink ||
      sdl.shown_palette.paper != display_palette.paper) {
    return kAllFrameRows;
  }
  return frame_rows_changed(sdl.shown_frame, frame);
}

void upload_rows(const uint8_t* frame, FrameRows rows) {
  std::memcpy(sdl.shown_frame, frame, kFrameBufferSize);
  sdl.shown_palette = display_palette;
  frame_rows_to_pixels(frame, rows, display_palette.ink, display_palette.paper, frame_pixels);
  const SDL_Rect band = {0, rows.first, kFrameWidth, rows.count};
  sdl.texture_filled = SDL_UpdateTexture(sdl.texture, &band, frame_pixels + static_cast<std::ptrdiff_t>(rows.first) * kFrameWidth,
                                         kFrameWidth * static_cast<int>(sizeof frame_pixels[0])) == 0;
}

void sdl_present(const uint8_t* frame) {
  if (text_view()) {
    if (window_usable() && display_text_grid() != nullptr) sdl_cells_present(sdl.window, *display_text_grid());
    return;
  }
  if (!window_usable()) return;
  const FrameRows rows = rows_to_upload(frame);
  if (rows.count == 0) return;
  upload_rows(frame, rows);
  draw_window(rows);
}

// A lost render target loses the texture too: upload it again before drawing.
void redraw_after_reset() {
  upload_rows(sdl.shown_frame, kAllFrameRows);
  draw_window();
}

void toggle_full_screen() {
  if ((SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
    SDL_GetWindowSize(sdl.window, &sdl.windowed_width, &sdl.windowed_height);
    SDL_SetWindowFullscreen(sdl.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  SDL_SetWindowFullscreen(sdl.window, 0);
  SDL_SetWindowSize(sdl.window, sdl.windowed_width, sdl.windowed_height);
}

bool is_full_screen_toggle(const SDL_KeyboardEvent& key) {
  const SDL_Scancode scancode = key.keysym.scancode;
  return (key.keysym.mod & KMOD_ALT) != 0 &&
         (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER);
}

// Text an input method (or the keyboard) committed: its characters beyond ASCII, which
// come one key word each; ASCII comes with the key events themselves.
constexpr int kTypedQueueSize = 32;
struct TypedQueue {
  uint32_t characters[kTypedQueueSize];
  int head;
  int count;
};
TypedQueue typed;

void queue_typed_text(const char* text) {
  for (const char* p = text; *p != '\0'; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char_validated(p, -1);
    if (c >= 0x80 && c < 0x110000 && typed.count < kTypedQueueSize) {
      typed.characters[(typed.head + typed.count++) % kTypedQueueSize] = c;
    }
  }
}

// The next typed character as its key word, or kNoBiosKey.
uint16_t next_typed_word() {
  if (typed.count == 0) return kNoBiosKey;
  bios_set_typed_character(typed.characters[typed.head]);
  typed.head = (typed.head + 1) % kTypedQueueSize;
  --typed.count;
  return kBiosTypedText;
}

uint16_t text_input_word(const SDL_TextInputEvent& text) {
  queue_typed_text(text.text);
  return next_typed_word();
}

uint16_t key_event_word(const SDL_KeyboardEvent& key) {
  if (is_full_screen_toggle(key)) {
    if (key.repeat == 0 && window_usable()) toggle_full_screen();
    return kNoBiosKey;
  }
  return sdl_key_to_bios_word(key.keysym.scancode, key.keysym.mod);
}

TextGridSize sdl_text_grid_size() {
  int width = 0;
  int height = 0;
  SDL_GetWindowSizeInPixels(sdl.window, &width, &height);
  return sdl_cells_grid_size(width, height);
}

// A page laid out for another grid is laid out again; else the window is drawn afresh.
uint16_t text_window_changed() {
  const TextGrid* grid = display_text_grid();
  if (!window_usable() || grid == nullptr) return kNoBiosKey;
  const TextGridSize now = display_text_grid_size();
  if (now.columns != grid->size.columns || now.rows != grid->size.rows) return kBiosGridChanged;
  sdl_cells_redraw(sdl.window);
  return kNoBiosKey;
}

uint16_t window_event_word(const SDL_WindowEvent& window) {
  switch (window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      return kBiosKeyEsc;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (text_view()) return text_window_changed();
      if (window_usable() && sdl.texture_filled) draw_window();
      return kNoBiosKey;
    default:
      return kNoBiosKey;
  }
}

// With the extended keymap the mouse pages too: the wheel, and a click in the right
// half (forward) or the left half (back).
uint16_t wheel_word(const SDL_MouseWheelEvent& wheel) {
  const int towards_reader = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
  if (towards_reader == 0) return kNoBiosKey;
  return towards_reader > 0 ? kBiosKeyUp : kBiosKeyDown;
}

uint16_t click_word(const SDL_MouseButtonEvent& button) {
  if (button.button != SDL_BUTTON_LEFT || !window_usable()) return kNoBiosKey;
  int width = 0;
  SDL_GetWindowSize(sdl.window, &width, nullptr);
  return 2 * button.x >= width ? kBiosKeyDown : kBiosKeyUp;
}

bool mouse_pages() { return settings.keymap == Keymap::kExtended; }

// The BIOS word an event stands for, or kNoBiosKey; repaints on the way.
uint16_t event_word(const SDL_Event& event) {
  switch (event.type) {
    case SDL_MOUSEWHEEL:
      return mouse_pages() ? wheel_word(event.wheel) : kNoBiosKey;
    case SDL_MOUSEBUTTONDOWN:
      return mouse_pages() ? click_word(event.button) : kNoBiosKey;
    case SDL_QUIT:
      return kBiosKeyEsc;
    case SDL_KEYDOWN:
      return key_event_word(event.key);
    case SDL_TEXTINPUT:
      return text_input_word(event.text);
    case SDL_WINDOWEVENT:
      return window_event_word(event.window);
    case SDL_SYSWMEVENT:
      return sdl_x11_window_destroyed(event) ? kBiosKeyEsc : kNoBiosKey;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (window_usable() && sdl.texture_filled) redraw_after_reset();
      return kNoBiosKey;
    default:
      return kNoBiosKey;
  }
}

bool x11_says_quit() { return sdl_x11_connection_lost() || sdl_x11_error_seen(); }

// On X11 the wait polls SDL's connection beside the quit descriptor, and SDL is asked
// only for events that are there: SDL's own blocking wait is woken through a second
// connection to the server, which an event pushed after the server died would use.
// The pump right before the poll empties Xlib's queue (drawing may have read events
// into it), so no event waits there unseen. (SDL_PollEvent would skip the pump while
// its marker of the last pump is still queued.)
bool wait_x11_event(int connection, SDL_Event* event) {
  for (;;) {
    SDL_PumpEvents();
    if (SDL_PeepEvents(event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) return true;
    if (x11_says_quit() || platform_quit_requested()) return false;
    pollfd watched[] = {{connection, POLLIN, 0}, {platform_quit_fd(), POLLIN, 0}};
    if (poll(watched, sizeof watched / sizeof watched[0], -1) < 0 && errno != EINTR) return false;
  }
}

// Elsewhere SDL blocks in its queue; a signal arrives as SDL_QUIT (see sdl_wake.h).
bool wait_event(SDL_Event* event) {
  const int connection = sdl_x11_connection_fd();
  if (connection >= 0) return wait_x11_event(connection, event);
  if (SDL_WaitEvent(event) == 1) return true;
  // The event queue is gone; quitting keeps the bookmark.
  std::fprintf(stderr, "hanread: lost the window's events: %s\n", SDL_GetError());
  return false;
}

uint16_t sdl_wait_key() {
  const uint16_t queued = next_typed_word();
  if (queued != kNoBiosKey) return queued;
  SDL_Event event;
  while (window_usable() && !platform_quit_requested() && wait_event(&event)) {
    const uint16_t word = event_word(event);
    if (word != kNoBiosKey) return word;
  }
  return kBiosKeyEsc;
}

// The events there are, without waiting: the first key among them.
uint16_t sdl_poll_key() {
  const uint16_t queued = next_typed_word();
  if (queued != kNoBiosKey || !window_usable()) return queued;
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    const uint16_t word = event_word(event);
    if (word != kNoBiosKey) return word;
  }
  return kNoBiosKey;
}

void sdl_show_status(const char* status) {
  std::snprintf(window_title, sizeof window_title, "%s", status);
  if (window_usable()) set_window_title();
}

constexpr DisplayBackend kSdlBackend = {
    "sdl",          sdl_start,   sdl_enter_graphics, sdl_leave_graphics, sdl_present, sdl_wait_key,
    sdl_show_status, false,      sdl_text_grid_size, sdl_poll_key,
};

}  // namespace

const DisplayBackend* sdl_window_backend() { return &kSdlBackend; }

SDL_Window* sdl_backend_window() { return sdl.window; }

bool sdl_window_reachable() {
  char reasons[kReasonSize];
  video_open = open_video(reasons) == 0;
  return video_open;
}
