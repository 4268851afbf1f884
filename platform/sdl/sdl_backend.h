// The sdl back-end's window, for tests and measurements that read back what it shows.
#pragma once

#include <SDL.h>

// The window while graphics mode is on, else null.
SDL_Window* sdl_backend_window();
