// Wakes the event queue to quit. The platform's signal handler sets the quit flag and
// makes platform_quit_fd() readable, but it may run on any of the threads that the
// video and GL libraries start, where it interrupts nothing on the main thread, and
// SDL_WaitEvent would sleep on. A small thread waits for that descriptor (and for
// sdl_wake_request_quit) and pushes SDL_QUIT, which wakes a waiting SDL_WaitEvent; a
// request made before the wait leaves its descriptor readable, so none is missed. (On
// X11 the key wait polls the quit descriptor itself, and the pushed SDL_QUIT is only
// read as one more quit.)
#pragma once

// Starts the thread once per process, after platform_start; 0 on success.
int sdl_wake_on_quit_signal();

// Asks for SDL_QUIT from places that may not call SDL (signal and Xlib error
// handlers): async-signal-safe.
void sdl_wake_request_quit();
