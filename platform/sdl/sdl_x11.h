// What X11 needs beyond SDL. A window destroyed by another client (xdotool windowclose,
// a crashing window manager) sends no close event, and Xlib's own error handlers would
// print the error and exit on the spot, losing the bookmark and the exit report; an
// exit from inside Xlib would also run the exit handlers, which call SDL on the broken
// connection and may never return. So the window's DestroyNotify ends the run as ESC
// does, a protocol error is reported and ends the run the same way, and a lost
// connection (the server gone, the client killed with xkill) marks the display dead:
// the key wait then returns ESC, and nothing calls SDL or Xlib on it again.
#pragma once

#include <SDL.h>

// libX11 compiles the locale's table of compose sequences (for a UTF-8 locale 600 KB of
// text, about a quarter of a window's start-up) whenever SDL opens its input method,
// unless it finds the table compiled in a cache directory: $XCOMPOSECACHE, or
// ~/.compose-cache where that exists. Where the user has neither, the table is kept in
// hanread/compose of the user's cache directory. libX11 keeps no cache for root or for
// a program running with another's rights, so then nothing is made. Call before SDL
// opens the display.
void sdl_x11_keep_compose_table();

// Installs the error handlers and asks SDL for raw window-system events when SDL runs
// on X11; call once the window is open.
void sdl_x11_watch_window(SDL_Window* window);

// True for the DestroyNotify of the window being watched.
bool sdl_x11_window_destroyed(const SDL_Event& event);

// Unmaps the window, if SDL shows it on X11, and waits until SDL has seen it unmapped,
// polling the connection as the key wait does. SDL's own hiding (part of destroying a
// window) blocks inside Xlib for that event and never returns if the server dies
// meanwhile; after this it has nothing to wait for.
void sdl_x11_hide_window(SDL_Window* window);

// The descriptor of SDL's connection to the X server, or -1 when SDL does not run on
// X11 (or no window was watched yet).
int sdl_x11_connection_fd();

// True once the connection to the X server is lost: no SDL call may touch the display.
bool sdl_x11_connection_lost();

// True once an X error asked the run to end.
bool sdl_x11_error_seen();

// The end of a run is bounded: once armed (the run is ending), the display has
// kDisplayAnswerMs to let the program go; a server that does not answer (frozen,
// stopped) is then left: its connection is cut, so that the call waiting on it fails as
// on a lost connection. Arming may come from any thread; sdl_x11_end_done, once the
// program is done with the display, ends the watch.
inline constexpr int kDisplayAnswerMs = 2000;
void sdl_x11_bound_the_end();
void sdl_x11_end_done();
