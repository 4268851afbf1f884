/*
 * Replaces Xlib's fatal error handler with one that returns, leaving the run to end through the
 * quit request.
 */
#include "platform/sdl/sdl_x11_errors.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

#include "platform/sdl/sdl_wake.h"

namespace {

constexpr int kErrorTextSize = 256;

bool reported = false;

// Xlib allows no requests here; XGetErrorText reads only the local error database.
int quit_on_error(Display* display, XErrorEvent* error) {
  if (!reported) {
    char text[kErrorTextSize];
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "hanread: X error (%s, request %d); quitting\n", text,
                 error->request_code);
    reported = true;
  }
  // Repeated for later errors too, although just the first is printed.
  sdl_wake_request_quit();
  return 0;
}

}  // namespace

void sdl_quit_on_x11_errors() {
  // Null until SDL's video is initialised; called before that, this installs nothing.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) XSetErrorHandler(quit_on_error);
}
