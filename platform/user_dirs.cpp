/*
 * Tests directory permissions without creating anything.
 */
#include "platform/user_dirs.h"

#include <fcntl.h>
#include <unistd.h>

// Creating entries needs search permission too; effective IDs decide, as in open.
bool directory_writable(const char* directory) {
  return faccessat(AT_FDCWD, directory[0] != '\0' ? directory : ".", W_OK | X_OK, AT_EACCESS) == 0;
}
