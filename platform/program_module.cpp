/*
 * Loads a shared object from the running executable's directory and keeps its entry function in
 * the ProgramModule, where a failed attempt is remembered too and not repeated.
 */
#include "platform/program_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

void* load_entry(ProgramModule* module) {
  char path[kModuleFailureSize];
  const char* program = platform_executable_path();
  const char* slash = std::strrchr(program, '/');
  // The length before the last slash: for "/opt/bin/app" it is 8, so "%.*s" prints "/opt/bin".
  const int directory = slash != nullptr ? static_cast<int>(slash - program) : 0;
  std::snprintf(path, sizeof path, "%.*s/%s", directory, program, module->file);
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  void* entry = handle != nullptr ? dlsym(handle, module->entry) : nullptr;
  if (entry == nullptr) std::snprintf(module->failure, sizeof module->failure, "%s", dlerror());
  return entry;
}

}  // namespace

void* program_module_entry(ProgramModule* module) {
  if (!module->tried) module->entry_function = load_entry(module);
  module->tried = true;
  return module->entry_function;
}
