#include "platform/sdl/sdl_wake.h"

#include <SDL.h>
#include <poll.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace {

bool wake_started = false;

int push_quit_when_readable(void*) {
  pollfd quit = {platform_quit_fd(), POLLIN, 0};
  while (poll(&quit, 1, -1) < 0 && errno == EINTR) {
  }
  SDL_Event event{};
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
  return 0;
}

}  // namespace

int sdl_wake_on_quit_signal() {
  if (wake_started) return 0;
  // Before platform_start (in tests) no quit signal is handled, so there is none to watch.
  if (platform_quit_fd() < 0) return 0;
  SDL_Thread* waker = SDL_CreateThread(push_quit_when_readable, "hanread-quit", nullptr);
  if (waker == nullptr) {
    std::fprintf(stderr, "hanread: cannot start the quit watcher: %s\n", SDL_GetError());
    return -1;
  }
  SDL_DetachThread(waker);
  wake_started = true;
  return 0;
}
