// The place kept for each file: a text file, $XDG_STATE_HOME/hanread/places, that holds
// the last position of the documents read most recently, keyed by each document's
// canonical path and size. bookmark.hrb keeps its ten records by name; this store tells
// apart documents of one name in different folders and remembers many more.
//
// The first line names the format and its version; then one line a document, the most
// recent first:
//
//   hanread-places 1
//   SIZE<TAB>POSITION<TAB>PATH
//
// SIZE and POSITION are decimal. PATH is written as UTF-8 where it is that; a
// backslash, newline, tab or carriage return is written \\, \n, \t or \r, and any other
// control byte or a byte that is not part of UTF-8 as \xHH. A line that does not read so
// is skipped with a warning and dropped at the next save.
#pragma once

#include <cstdint>

inline constexpr int kPlacesKept = 1000;
inline constexpr const char* kPlacesFileName = "places";

// The position recorded for the document at canonical_path with keyed_size, or -1 when
// the store at places_path holds none (no store, no such document, or another size).
// Damaged lines are reported on stderr.
int64_t places_lookup(const char* places_path, const char* canonical_path, int64_t keyed_size);

// Puts the document in front of the store as it is on the disk now, keeping at most
// kPlacesKept documents, and replaces the store (mode 0600 when new) if that changes
// it. The caller holds the store's update lock. Returns 0, or an errno value.
int places_save(const char* places_path, const char* canonical_path, int64_t keyed_size, int32_t position);
