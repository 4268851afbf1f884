// Where the document's bytes come from. A plain file is read where it lies. Standard
// input that is no regular file, and a file compressed with gzip, bzip2, xz or zstd
// (known by its magic bytes, not its name), are spooled: a thread reads them through
// libarchive's raw filter into an unlinked temporary file, which the document is read
// from like any file while it grows, so paging stays random-access through small
// windows and memory stays flat.
#pragma once

#include <cstdint>

struct DosFile;

// Whether standard input is a pipe, which a run with no file name reads when it shows
// its pages in a window or the terminal.
bool source_standard_input_is_pipe();

// Opens the named file the DOS way, or standard input when name is null; then the
// keys no longer come from standard input but from /dev/tty for the terminal display,
// and from nowhere (a key script only) for the others. Null when it
// cannot be opened; source_open_failure() says why ("No such file or directory", "Not
// a regular file", ...).
DosFile* source_open(const char* name);
const char* source_open_failure();
// Stops the spool, if any, and closes everything source_open opened, the returned file
// included.
void source_close(DosFile* file);

// What the document is, for the stores that remember documents by their files.
// Standard input (a pipe, or a file it was redirected from) has no name to be
// remembered by: the document is "(stdin)".
bool source_is_pipe();
bool source_is_compressed();
// Read from a spool (standard input that is no regular file, a compressed file) rather
// than where it lies.
bool source_is_spooled();
// The file's canonical path (symbolic links resolved); "" for standard input.
const char* source_canonical_path();
// The size of the file as it lies: for a compressed file its compressed size; -1 for
// a pipe.
int64_t source_file_size();

// The bytes that can be read now, and whether more will come. A plain file is whole
// from the start.
int64_t source_length();
bool source_complete();
// Waits until at least length bytes can be read, the source is complete, a quit signal
// came, or timeout_ms have passed (-1: no bound); returns source_length().
int64_t source_wait(int64_t length, int timeout_ms);
// Once complete: why the source ended early (damaged compressed data, the size limit,
// a read or write error), as a person reads it; null when it ended well.
const char* source_problem();

// A spool stops here: a document position is signed 32-bit.
inline constexpr int64_t kLargestSpoolSize = INT32_MAX;
