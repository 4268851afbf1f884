// Replacing a small file as a whole, so that a failure never leaves it half written.
#pragma once

#include <cstddef>

// Who may read a file that replace_file creates where there was no regular file: as
// the umask allows (a list shared beside the program), or its owner alone.
enum class NewFileAccess { kAsUmaskAllows, kOwnerOnly };

// Writes size bytes to a new temporary file in path's directory, flushes it to the disk
// and renames it over path. A regular file at path that already holds exactly these
// bytes is left alone: nothing is written. The temporary file is its owner's alone
// until it is written; then it takes the permission bits of the regular file at path,
// and its owner and group where this process may set them. A new file (a missing one,
// or anything but a regular file, as a symbolic link, which is itself replaced and
// never written through) gets access's bits; when root creates it in a directory that
// another user owns, it is given to that directory's owner and group. A regular file
// at path that this process may not write is not replaced. On failure the temporary
// file is removed and whatever was at path stays untouched. Temporary files of path
// left by processes that were killed are removed. Returns 0, or the errno value of the
// step that failed.
int replace_file(const char* path, const void* bytes, std::size_t size, NewFileAccess access);

// Processes that read a file, change what they read and replace it take this lock
// around all three, so that none loses what another wrote in between. The lock is on
// the file's directory, so it needs no file of its own and holds across the rename.
// It waits as long as another process holds it, saying so on stderr once it has
// waited two seconds; an interrupt or termination signal while it waits gives up.
// Returns a handle for unlock_file_updates, or -1 with errno set (EINTR when given up):
// the update must then not go ahead.
int lock_file_updates(const char* path);
void unlock_file_updates(int lock);

// Whether two locks would be one: paths in the same directory. A process must not take
// the lock of one directory twice.
bool same_update_lock(const char* path, const char* other_path);
