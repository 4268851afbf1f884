// The sdl back-end of the programs: the window module, loaded from beside the running
// program the first time a window is asked for or probed.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/display.h"
#include "platform/platform.h"
#include "platform/window_module.h"

namespace {

constexpr std::size_t kFailureSize = 512;

const WindowModule* module = nullptr;
bool load_tried = false;
char load_failure[kFailureSize];

const WindowModule* load_module() {
  char path[kFailureSize];
  const char* program = platform_executable_path();
  const char* slash = std::strrchr(program, '/');
  const int directory = slash != nullptr ? static_cast<int>(slash - program) : 0;
  std::snprintf(path, sizeof path, "%.*s/%s", directory, program, kWindowModuleFile);
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  const auto entry = handle != nullptr ? reinterpret_cast<WindowModuleEntry>(dlsym(handle, kWindowModuleEntry)) : nullptr;
  if (entry == nullptr) {
    std::snprintf(load_failure, sizeof load_failure, "%s", dlerror());
    return nullptr;
  }
  return entry();
}

const WindowModule* window_module() {
  if (!load_tried) module = load_module();
  load_tried = true;
  return module;
}

// Stands for the module when it cannot be loaded: asked for by name, it says why.
int report_unloadable() {
  std::fprintf(stderr, "hanread: cannot open a window: %s\n", load_failure);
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
