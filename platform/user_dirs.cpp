#include "platform/user_dirs.h"

#include <glib.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kPrivateDirectoryMode = 0700;

}  // namespace

bool directory_writable(const char* directory) {
  return faccessat(AT_FDCWD, directory[0] != '\0' ? directory : ".", W_OK | X_OK, AT_EACCESS) == 0;
}

int make_private_directories(const char* directory) {
  return g_mkdir_with_parents(directory, kPrivateDirectoryMode) == 0 ? 0 : errno;
}
