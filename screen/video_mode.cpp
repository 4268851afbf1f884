#include "platform/bios.h"
#include "screen/screen.h"

void set_video_mode(int16_t code) {
  // Only the graphics code selects graphics; anything else falls back to text.
  if (code == VIDEO_GRAPHICS) {
    bios_set_video_mode(kBiosModeGraphics640x200);
    // The adapter may keep old video memory across the switch.
    clear_screen(0);
  } else {
    bios_set_video_mode(kBiosModeText80x25);
  }
}
