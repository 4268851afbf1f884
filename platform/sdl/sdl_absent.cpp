// Builds without SDL: no window can be opened.
#include "platform/display.h"

const DisplayBackend* sdl_display_backend() { return nullptr; }

bool sdl_display_reachable() { return false; }
