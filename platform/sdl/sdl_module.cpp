// What the window module gives the program that loads it.
#include "platform/sdl/sdl_backend.h"
#include "platform/window_module.h"

extern "C" __attribute__((visibility("default"))) const WindowModule* hanread_window_module() {
  static const WindowModule kModule = {sdl_window_backend(), sdl_window_reachable};
  return &kModule;
}
