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
