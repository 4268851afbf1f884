// The browser edition's files lie in its worker's memory, which no other process shares
// and which ends with the worker: what keeps them is the browser's store, which the
// worker writes in one transaction after each save (hanread-worker.js). So a file is
// written where it lies, with no temporary file, rename, flush or lock, each of which
// costs the page turn time in the emulated file system.
#include "platform/replace_file.h"

#include <emscripten.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The worker takes each file's bytes as they are written rather than read them back;
// a program run on the page itself keeps nothing.
EM_JS(void, page_file_written, (const char* path, const uint8_t* bytes, int size), {
  if (Module.hanreadPage.fileWritten) Module.hanreadPage.fileWritten(UTF8ToString(path), HEAPU8.slice(bytes, bytes + size));
});

constexpr mode_t kShareableMode = 0666;
constexpr mode_t kOwnerOnlyMode = 0600;

int write_in_place(const char* path, const void* bytes, std::size_t size, mode_t mode) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return errno;
  // The memory file system writes all it is given or fails.
  const ssize_t written = write(fd, bytes, size);
  int error = written < 0 ? errno : (static_cast<std::size_t>(written) != size ? EIO : 0);
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0) page_file_written(path, static_cast<const uint8_t*>(bytes), static_cast<int>(size));
  return error;
}

}  // namespace

// A symbolic link at path is replaced, never written through.
int replace_file(const char* path, const void* bytes, std::size_t size, NewFileAccess access) {
  const mode_t mode = access == NewFileAccess::kOwnerOnly ? kOwnerOnlyMode : kShareableMode;
  const int error = write_in_place(path, bytes, size, mode);
  if (error != ELOOP || unlink(path) != 0) return error;
  return write_in_place(path, bytes, size, mode);
}

// One process alone reads and writes these files.
int lock_file_updates(const char*) { return 0; }

void unlock_file_updates(int) {}

bool same_update_lock(const char*, const char*) { return false; }
