#include "platform/sdl/sdl_x11.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdio>

#include "platform/sdl/sdl_wake.h"

namespace {

constexpr int kErrorTextSize = 256;

Window watched_window = 0;
bool error_reported = false;

// Xlib allows no requests here; XGetErrorText reads only the local error database. The
// quit request is for errors that come without a DestroyNotify.
int report_error(Display* display, XErrorEvent* error) {
  if (!error_reported) {
    char text[kErrorTextSize];
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "hanread: X error (%s, request %d); quitting\n", text, error->request_code);
    error_reported = true;
  }
  sdl_wake_request_quit();
  return 0;
}

}  // namespace

void sdl_x11_watch_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  watched_window = info.info.x11.window;
  XSetErrorHandler(report_error);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool sdl_x11_window_destroyed(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x_event = event.syswm.msg->msg.x11.event;
  return x_event.type == DestroyNotify && watched_window != 0 && x_event.xdestroywindow.window == watched_window;
}
