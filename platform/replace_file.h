// Replacing a small file as a whole, so that a failure never leaves it half written.
#pragma once

#include <cstddef>

// Writes size bytes to a new temporary file in path's directory, flushes it to the disk
// and renames it over path. A regular file at path keeps its permission bits, and its
// owner and group where this process may set them; a symbolic link at path is itself
// replaced, never written through. A file at path that this process may not write is
// not replaced. On failure the temporary file is removed and whatever was at path stays
// untouched. Temporary files of path left by processes that were killed are removed.
// Returns 0, or the errno value of the step that failed.
int replace_file(const char* path, const void* bytes, std::size_t size);

// Processes that read path, change what they read and replace it take this lock around
// all three, so that none loses what another wrote in between. The lock is on path's
// directory, so it needs no file of its own and holds across the rename. Returns a
// handle for unlock_file_updates, or -1 when no lock could be had within a bound (the
// update may then go ahead unlocked).
int lock_file_updates(const char* path);
void unlock_file_updates(int lock);
