// The window back-end is a module beside the programs, loaded when a window is wanted:
// SDL and the libraries only a window uses (sound, Wayland, X11, D-Bus, ...) are then
// mapped by a run that opens a window, and a headless or terminal run starts without
// them. The module takes the rest of the platform layer from the program that loads it.
#pragma once

#include <cstdlib>

#include "platform/display.h"
#include "platform/program_module.h"

struct WindowModule {
  const DisplayBackend* backend;
  // May a window open here? A display is reachable, and it stays open for start().
  bool (*reachable)();
};

// What the module (kWindowModuleFile) exports.
inline constexpr const char* kWindowModuleEntry = "hanread_window_module";
using WindowModuleEntry = const WindowModule* (*)();

// Whether an environment variable that names a display is set and not empty.
inline bool window_variable_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}
