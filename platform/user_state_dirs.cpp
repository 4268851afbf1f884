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

// GLib knows where the base-directory rules put it. Those rules also say that a
// relative $XDG_STATE_HOME is to be ignored, which GLib does not: the default then.
const char* user_state_directory() {
  const char* state_home = g_get_user_state_dir();
  if (state_home != nullptr && !g_path_is_absolute(state_home)) {
    state_home = g_build_filename(g_get_home_dir(), ".local", "state", nullptr);  // kept for the whole run
  }
  return state_home != nullptr && g_path_is_absolute(state_home) ? state_home : nullptr;
}
