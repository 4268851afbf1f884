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
int16_t bookmark_lookup(const char* document_name, int32_t file_size, int32_t* start_position);
int16_t bookmark_record_position(int32_t position);
int16_t bookmark_save();
