// Wakes the event queue for a quit signal. The platform's signal handler sets the quit
// flag and makes platform_quit_fd() readable, but it may run on any of the threads that
// the video and GL libraries start, where it interrupts nothing on the main thread, and
// SDL_WaitEvent would sleep on. A small thread waits for the descriptor and pushes
// SDL_QUIT (SDL_PushEvent wakes a waiting SDL_WaitEvent); a signal that came before the
// wait leaves the descriptor readable, so none is missed.
#pragma once

// Starts the thread once per process, after platform_start; 0 on success.
int sdl_wake_on_quit_signal();
