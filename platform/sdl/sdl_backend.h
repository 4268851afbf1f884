// The sdl back-end itself, as the window module exports it and as tests link it.
#pragma once

#include <SDL.h>

#include "platform/display.h"

const DisplayBackend* sdl_window_backend();

// True when SDL's video opens on a display; it is then left open for start().
bool sdl_window_reachable();

// The window while graphics mode is on, else null.
SDL_Window* sdl_backend_window();
