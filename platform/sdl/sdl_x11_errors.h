// X protocol errors end the run as ESC does. Xlib's own handler prints the error and
// exits on the spot, so a window destroyed by another client (xdotool windowclose, a
// crashing window manager) would lose the bookmark and the exit report. Ours prints
// the same message and asks the event queue to quit; the driver's shutdown then runs.
#pragma once

// Installs the handler when SDL runs on X11. Once per process.
void sdl_quit_on_x11_errors();
