// The recent-documents list and its file, bookmark.hrb, beside the program (or, for a
// user who cannot write there, in their state directory).
#pragma once

#include <cstdint>

inline constexpr const char* kBookmarkFileName = "bookmark.hrb";
inline constexpr int kBookmarkNameSize = 50;
inline constexpr int kBookmarkReservedSize = 36;
inline constexpr int kBookmarkRecordSize = 94;  // in the file
inline constexpr int kRecentSlots = 10;
inline constexpr int kRecentListFileSize = kRecentSlots * kBookmarkRecordSize;  // 940

// One record as the program holds it; bookmark.hrb stores it field by field, 94 bytes:
// name at 0, size at 50 and position at 54 (signed 32-bit little-endian), reserved at 58.
struct BookmarkRecord {
  char name[kBookmarkNameSize];
  int32_t size;
  int32_t position;
  uint8_t reserved[kBookmarkReservedSize];
};

struct RecentList {
  BookmarkRecord slots[kRecentSlots];
};

// Allocated and freed by the driver; filled by bookmark_lookup.
extern RecentList* recent_list;

// Chooses, once at start-up and after the program's path is known, where bookmark.hrb
// lives: beside the program wherever this user may write there, else
// settings.state_home/hanread/, which the first save creates. Until it runs the file
// is beside the program.
int16_t bookmark_choose_place();

// Names the document of the next bookmark_lookup for the per-file places (places.h):
// its canonical path (realpath) and the size it is keyed by, the size of the file as
// it lies on the disk (a compressed file's own size), and the end that a kept place must
// lie before: the document's size, or for one whose text is still arriving (a compressed
// file) the largest there can be. A run that names nothing keeps its place in
// bookmark.hrb alone.
void bookmark_identify_document(const char* canonical_path, int64_t keyed_size, int64_t position_limit);
// The document of the next lookup is no file (standard input): neither bookmark.hrb nor
// the places remember it; the lookup starts it at 0 and the save writes nothing.
void bookmark_forget_document();

// Fills the list and gives the position to start at: the identified document's own
// place when the places hold one, else its name's record in bookmark.hrb, else 0.
int16_t bookmark_lookup(const char* document_name, int32_t file_size, int32_t* start_position);
int16_t bookmark_record_position(int32_t position);
// Saves bookmark.hrb and, for an identified document, the places, each merged with what
// other runs saved meanwhile, under their update locks. Returns 0, or -1 after a
// warning on stderr for each store that could not be saved (which is then left as it
// was).
int16_t bookmark_save();
