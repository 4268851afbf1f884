/*
 * Switches the display back-end between text and graphics, and hands out keys from a script, the
 * back-end or an earlier poll as BIOS words. Both key calls present the frame buffer first and
 * answer Esc once a quit is requested. A key other than Esc that reaches bios_poll_key is parked
 * with its typed character, and bios_read_key returns the pair before it turns to another source.
 */
#include "platform/bios.h"

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/frame_buffer.h"
#include "platform/key_script.h"
#include "platform/platform.h"
#include "platform/snapshot.h"

namespace {

bool graphics_on = false;
uint32_t typed_character = 0;
// A key that came while work was polling for Esc.
uint16_t pending_key = kNoBiosKey;
uint32_t pending_character = 0;

}  // namespace

void bios_set_video_mode(uint8_t mode) {
  const DisplayBackend* backend = display_backend();
  if (mode == kBiosModeGraphics640x200 && !graphics_on) {
    // Flushed before the back-end takes over, since console_flush does nothing once the console is
    // held.
    console_flush();
    if (backend->enter_graphics() != 0) {
      std::fprintf(stderr, "hanread: the %s display cannot enter graphics mode\n", backend->name);
      std::exit(kExitDisplayUnavailable);
    }
    graphics_on = true;
    console_hold();
  } else if (mode == kBiosModeText80x25 && graphics_on) {
    // Text mode has to be back before the release, which prints the held text at once.
    backend->leave_graphics();
    graphics_on = false;
    console_release();
  }
}

void bios_set_typed_character(uint32_t character) { typed_character = character; }

uint32_t bios_typed_character() { return typed_character; }

bool bios_key_pending() { return pending_key != kNoBiosKey; }

uint16_t bios_poll_key() {
  const DisplayBackend* backend = display_backend();
  backend->present(frame_buffer);
  if (platform_quit_requested()) return kBiosKeyEsc;
  if (key_script_active()) return key_script_next_if(kBiosKeyEsc) ? kBiosKeyEsc : kNoBiosKey;
  const uint16_t key = display_poll_key(backend);
  if (key == kBiosKeyEsc || platform_quit_requested()) return kBiosKeyEsc;
  if (key != kNoBiosKey && pending_key == kNoBiosKey) {
    pending_key = key;
    // Saved beside the key because a later key may overwrite typed_character before the parked one
    // is read.
    pending_character = typed_character;
  }
  return kNoBiosKey;
}

uint16_t bios_read_key() {
  const DisplayBackend* backend = display_backend();
  backend->present(frame_buffer);
  if (const TextGrid* grid = display_text_grid(); grid != nullptr) {
    snapshot_take_text(*grid);
  } else {
    snapshot_take(frame_buffer);
  }
  if (platform_quit_requested()) return kBiosKeyEsc;
  if (pending_key != kNoBiosKey) {
    const uint16_t key = pending_key;
    pending_key = kNoBiosKey;
    typed_character = pending_character;
    return key;
  }
  if (key_script_active()) return key_script_next();
  const uint16_t key = display_wait_key(backend);
  // A quit may arrive during the wait, so it is asked for again and overrides the key.
  return platform_quit_requested() ? kBiosKeyEsc : key;
}
