// The sdl back-end of the programs: the window module, loaded from beside the running
// program the first time a window is asked for or probed.
#include <cstdio>

#include "platform/display.h"
#include "platform/program_module.h"
#include "platform/window_module.h"

namespace {

ProgramModule window_file = {kWindowModuleFile, kWindowModuleEntry};

const WindowModule* window_module() {
  void* entry = program_module_entry(&window_file);
  return entry != nullptr ? reinterpret_cast<WindowModuleEntry>(entry)() : nullptr;
}

// Stands for the module when it cannot be loaded: asked for by name, it says why.
int report_unloadable() {
  std::fprintf(stderr, "hanread: cannot open a window: %s\n", window_file.failure);
  return -1;
}

constexpr DisplayBackend kUnloadable = {"sdl", report_unloadable, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

const DisplayBackend* sdl_display_backend() {
  const WindowModule* loaded = window_module();
  return loaded != nullptr ? loaded->backend : &kUnloadable;
}

// Without a display nothing is loaded.
bool sdl_display_reachable() {
  if (!window_variable_set("DISPLAY") && !window_variable_set("WAYLAND_DISPLAY")) return false;
  const WindowModule* loaded = window_module();
  return loaded != nullptr && loaded->reachable();
}

#if defined(__SANITIZE_ADDRESS__)
#define HANREAD_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HANREAD_LEAK_CHECKED 1
#endif
#endif

#if HANREAD_LEAK_CHECKED
// SDL keeps a D-Bus connection for the process's lifetime; libdbus frees its buffers
// only in dbus_shutdown, which no program that shares the bus may call. fontconfig
// links its patterns, font sets and configuration by offsets, which the checker does not
// follow, so all it holds looks lost. (The leak checker reads this from the program,
// before any module is loaded.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
