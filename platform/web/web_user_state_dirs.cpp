// The browser edition's state directory lies in the worker's own file system, where the
// worker names it in $XDG_STATE_HOME and carries its files to and from the browser's
// storage. The bookmark file stays beside the program, which can always write there.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/user_dirs.h"

namespace {

constexpr mode_t kPrivateDirectoryMode = 0700;

const char* absolute_directory_variable(const char* name) {
  const char* directory = std::getenv(name);
  return directory != nullptr && directory[0] == '/' ? directory : nullptr;
}

}  // namespace

const char* user_state_directory() { return absolute_directory_variable("XDG_STATE_HOME"); }

const char* user_cache_directory() { return absolute_directory_variable("XDG_CACHE_HOME"); }

// Each directory of the path in turn, as mkdir -p makes them. Every save asks for them:
// one there already is seen first, for the emulated mkdir's refusal is slow.
int make_private_directories(const char* directory) {
  const std::string path = directory;
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    struct stat there;
    const bool made = part.empty() || (stat(part.c_str(), &there) == 0 && S_ISDIR(there.st_mode));
    if (!made && mkdir(part.c_str(), kPrivateDirectoryMode) != 0 && errno != EEXIST) return errno;
    if (end == std::string::npos) return 0;
  }
}
