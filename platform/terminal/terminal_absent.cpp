// Builds without libchafa and libtermkey: no terminal display.
#include "platform/display.h"

const DisplayBackend* terminal_display_backend() { return nullptr; }
