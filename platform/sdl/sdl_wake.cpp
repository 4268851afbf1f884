#include "platform/sdl/sdl_wake.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"
#include "platform/sdl/sdl_x11.h"

namespace {

int request_pipe[2] = {-1, -1};
bool wake_started = false;

// The run is ending from here: the display's answers are bounded (a frozen server
// would otherwise keep the program inside a drawing call for ever).
int push_quit_when_readable(void*) {
  pollfd watched[] = {{request_pipe[0], POLLIN, 0}, {platform_quit_fd(), POLLIN, 0}};
  while (poll(watched, sizeof watched / sizeof watched[0], -1) < 0 && errno == EINTR) {
  }
  sdl_x11_bound_the_end();
  SDL_Event event{};
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
  return 0;
}

}  // namespace

int sdl_wake_on_quit_signal() {
  if (wake_started) return 0;
  if (pipe2(request_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("hanread: cannot make the quit pipe");
    return -1;
  }
  SDL_Thread* waker = SDL_CreateThread(push_quit_when_readable, "hanread-quit", nullptr);
  if (waker == nullptr) {
    std::fprintf(stderr, "hanread: cannot start the quit watcher: %s\n", SDL_GetError());
    return -1;
  }
  SDL_DetachThread(waker);
  wake_started = true;
  return 0;
}

void sdl_wake_request_quit() {
  const char byte = 'q';
  [[maybe_unused]] const ssize_t written = write(request_pipe[1], &byte, 1);
}
