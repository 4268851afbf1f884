// The user's state directory and private directories, by GLib.
#include <glib.h>

#include <cerrno>

#include "platform/user_dirs.h"

namespace {

constexpr int kPrivateDirectoryMode = 0700;

}  // namespace

int make_private_directories(const char* directory) {
  return g_mkdir_with_parents(directory, kPrivateDirectoryMode) == 0 ? 0 : errno;
}

namespace {

// GLib knows where the base-directory rules put a directory. Those rules also say that
// a relative $XDG_..._HOME is to be ignored, which GLib does not: the default then
// (home_parts below the home directory).
template <typename... Parts>
const char* absolute_user_directory(const char* given, Parts... home_parts) {
  if (given != nullptr && !g_path_is_absolute(given)) {
    given = g_build_filename(g_get_home_dir(), home_parts..., nullptr);  // kept for the whole run
  }
  return given != nullptr && g_path_is_absolute(given) ? given : nullptr;
}

}  // namespace

const char* user_state_directory() { return absolute_user_directory(g_get_user_state_dir(), ".local", "state"); }

const char* user_cache_directory() { return absolute_user_directory(g_get_user_cache_dir(), ".cache"); }
