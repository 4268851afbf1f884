// What X11 needs beyond SDL. A window destroyed by another client (xdotool windowclose,
// a crashing window manager) sends no close event, and Xlib's own error handler would
// print the error and exit on the spot, losing the bookmark and the exit report. So
// the window's DestroyNotify ends the run as ESC does, and a protocol error is reported
// and ends the run the same way rather than the process.
#pragma once

#include <SDL.h>

// Installs the error handler and asks SDL for raw window-system events when SDL runs
// on X11; call once the window is open.
void sdl_x11_watch_window(SDL_Window* window);

// True for the DestroyNotify of the window being watched.
bool sdl_x11_window_destroyed(const SDL_Event& event);
