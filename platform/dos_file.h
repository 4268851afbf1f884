// Buffered binary file streams, opened the way DOS opens them: every path component is
// matched without regard to the case of ASCII letters (an exact match wins), and both
// '\' and '/' separate components.
#pragma once

#include <cstddef>
#include <cstdint>

struct DosFile;

// kReadBinaryNoLink reads like kReadBinary, except that a symbolic link as the last
// component is not followed: it cannot be opened, so a file of the program's own is
// never read from wherever a link planted in its place points.
enum class DosOpenMode { kReadBinary, kReadBinaryNoLink, kWriteBinary };
enum class DosSeekOrigin { kStart, kEnd };

// Null when the file cannot be opened. A directory or anything else that is not a
// regular file cannot be opened for reading.
DosFile* dos_open(const char* name, DosOpenMode mode);
// Why the last dos_open that returned null failed, as a person reads it: the system's
// words for the error ("No such file or directory", "Is a directory", ...), or "Not a
// regular file".
const char* dos_open_failure();
// A stream that reads an open descriptor, which it then owns, unbuffered like every
// stream opened for reading; null (the descriptor closed) when it cannot.
DosFile* dos_from_descriptor(int fd);
// The descriptor a stream reads or writes.
int dos_descriptor(DosFile* file);
// The canonical path (realpath) of the file that dos_open opens for name, into out of
// PATH_MAX bytes; false when there is none.
bool dos_canonical_path(const char* name, char* out);
// 0 on success.
int dos_seek(DosFile* file, int64_t offset, DosSeekOrigin origin);
// The stream position, or -1.
int64_t dos_tell(DosFile* file);
// The number of whole items read or written.
std::size_t dos_read(void* buffer, std::size_t item_size, std::size_t count, DosFile* file);
std::size_t dos_write(const void* buffer, std::size_t item_size, std::size_t count, DosFile* file);
// 0 on success; non-zero when buffered data could not be written.
int dos_close(DosFile* file);
