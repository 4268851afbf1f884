// Builds for a desktop: no browser page.
#include "platform/bios.h"
#include "platform/display.h"

const DisplayBackend* web_display_backend() { return nullptr; }

uint16_t display_wait_key(const DisplayBackend* backend) { return backend->wait_key(); }

uint16_t display_poll_key(const DisplayBackend* backend) {
  return backend->poll_key != nullptr ? backend->poll_key() : kNoBiosKey;
}
