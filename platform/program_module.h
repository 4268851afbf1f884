// The programs' modules: shared objects installed beside the programs, each loaded the
// first time it is wanted, so that a run maps only the libraries it uses. A module
// takes what it needs of the platform layer from the program that loads it.
#pragma once

#include <cstddef>

inline constexpr const char* kWindowModuleFile = "hanread-window.so";
inline constexpr const char* kArchiveModuleFile = "hanread-archive.so";
inline constexpr const char* kPictureModuleFile = "hanread-picture.so";
// Whatever copies the programs takes these with them.
inline constexpr const char* kModuleFiles[] = {kWindowModuleFile, kArchiveModuleFile, kPictureModuleFile};

inline constexpr std::size_t kModuleFailureSize = 512;

struct ProgramModule {
  const char* file;   // beside the running program
  const char* entry;  // the one function it exports, which gives its table
  bool tried = false;
  void* entry_function = nullptr;
  char failure[kModuleFailureSize] = {};  // why it could not be loaded
};

// The module's entry function, the module loaded on the first call; null when it
// cannot be loaded, and module->failure then says why.
void* program_module_entry(ProgramModule* module);
