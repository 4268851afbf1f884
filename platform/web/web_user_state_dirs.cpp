// The browser edition keeps its bookmark file beside the program, in the worker's own
// file system, which it can always write: there is no user state directory to fall
// back on.
#include <cerrno>

#include "platform/user_dirs.h"

const char* user_state_directory() { return nullptr; }

int make_private_directories(const char*) { return ENOTSUP; }
