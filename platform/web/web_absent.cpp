// Builds for a desktop: no browser page.
#include "platform/display.h"

const DisplayBackend* web_display_backend() { return nullptr; }
