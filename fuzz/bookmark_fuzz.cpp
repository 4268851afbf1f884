// bookmark_lookup on an arbitrary bookmark file, then bookmark_save.
//
// Input: one byte n, then n bytes of document name (cut at a NUL, at most 79), then the
// document's size (4 bytes, little endian, made non-negative), then the bookmark file.
// A bookmark file of two lists or more also stands for another run: its second 940
// bytes are what that run saved between this run's lookup and its save.
//
// Checks: the list holds what the file said, moved as a lookup moves it; the start
// position lies in the document; the saved file is 940 bytes and every record kept
// (of the file as it was at the save) comes back byte for byte, its reserved bytes
// above all; a second lookup of the same document finds the position that was saved.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bookmark/bookmark.h"
#include "fuzz/fuzz_support.h"
#include "support/data_path.h"

namespace {

constexpr std::size_t kLongestName = 79;
constexpr std::size_t kSizeBytes = 4;
constexpr int kNameAt = 0;
constexpr int kSizeAt = 50;
constexpr int kPositionAt = 54;
constexpr int kReservedAt = 58;

struct Input {
  std::string name;
  int32_t file_size;
  const uint8_t* bookmark_file;
  std::size_t bookmark_file_size;
};

Input split_input(const uint8_t* data, std::size_t size) {
  Input input{"", 0, data, 0};
  if (size == 0) return input;
  const std::size_t name_bytes = std::min<std::size_t>(data[0], size - 1);
  const char* name = reinterpret_cast<const char*>(data + 1);
  input.name.assign(name, strnlen(name, std::min(name_bytes, kLongestName)));
  std::size_t at = 1 + name_bytes;
  if (size - at >= kSizeBytes) {
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = bits << 8 | data[at + i];
    input.file_size = static_cast<int32_t>(bits & 0x7FFFFFFF);
    at += kSizeBytes;
  }
  input.bookmark_file = data + at;
  input.bookmark_file_size = size - at;
  return input;
}

int32_t le32(const uint8_t* bytes) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | bytes[i];
  return static_cast<int32_t>(value);
}

// A record as the file holds it: 94 bytes.
struct FileRecord {
  uint8_t bytes[kBookmarkRecordSize];
};

struct FileList {
  FileRecord slots[kRecentSlots];
};

FileList file_list_of(const uint8_t* bytes) {
  FileList list;
  std::memcpy(&list, bytes, sizeof list);
  return list;
}

std::string upper(std::string text) {
  for (char& c : text) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return text;
}

// The name field a record of this document carries: upper-cased, at most 49 bytes.
std::string record_name(const std::string& name) {
  return upper(name.substr(0, kBookmarkNameSize - 1));
}

bool carries_name(const FileRecord& record, const std::string& name) {
  return std::memcmp(record.bytes + kNameAt, name.c_str(), name.size() + 1) == 0;
}

int last_slot_named(const FileList& list, const std::string& name) {
  int match = -1;
  for (int slot = 0; slot < kRecentSlots; ++slot) {
    if (carries_name(list.slots[slot], name)) match = slot;
  }
  return match;
}

bool same_bytes(const uint8_t* a, const uint8_t* b, int size) { return std::memcmp(a, b, size) == 0; }

// The saved file's slots 1 to 9 against the file found at the save, whose record of the
// document (match, or -1) made room.
void check_saved_behind(const FileList& saved, const FileList& at_save, int match) {
  for (int slot = 1; slot < kRecentSlots; ++slot) {
    const int source = match >= 0 ? (slot <= match ? slot - 1 : slot) : slot - 1;
    FUZZ_CHECK(same_bytes(saved.slots[slot].bytes, at_save.slots[source].bytes, kBookmarkRecordSize));
  }
}

// The front record keeps the reserved bytes of the record the lookup took.
void check_saved_front(const FileList& saved, const FileList& before, int match) {
  const FileRecord& front_source = before.slots[match >= 0 ? match : 0];
  FUZZ_CHECK(same_bytes(saved.slots[0].bytes + kReservedAt, front_source.bytes + kReservedAt,
                        kBookmarkReservedSize));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool program_dir_set = [] {
    split_program_path(&program_path_parts, (fuzz_scratch_dir() + "hanread").c_str());
    return true;
  }();
  (void)program_dir_set;
  static const std::string bookmark_path = fuzz_scratch_dir() + kBookmarkFileName;

  const Input input = split_input(data, size);
  fuzz_write_file(bookmark_path, input.bookmark_file, input.bookmark_file_size);
  const bool whole_file = input.bookmark_file_size >= kRecentListFileSize;
  const FileList before = whole_file ? file_list_of(input.bookmark_file) : FileList{};
  const std::string name = record_name(input.name);
  const int match = whole_file ? last_slot_named(before, name) : -1;

  RecentList list;
  std::memset(&list, 0xA5, sizeof list);  // undefined until the lookup fills it
  recent_list = &list;
  int32_t start = -1;
  FUZZ_CHECK(bookmark_lookup(input.name.c_str(), input.file_size, &start) == 0);
  FUZZ_CHECK(start >= 0);
  FUZZ_CHECK(start < input.file_size || start == 0);
  if (match >= 0 && le32(before.slots[match].bytes + kSizeAt) == input.file_size) {
    const int32_t stored = le32(before.slots[match].bytes + kPositionAt);
    if (stored >= 0 && stored < input.file_size) FUZZ_CHECK(start == stored);
  }
  FUZZ_CHECK(std::strcmp(list.slots[0].name, name.c_str()) == 0);
  FUZZ_CHECK(list.slots[0].size == input.file_size);
  FUZZ_CHECK(list.slots[0].position == start);

  // The user leaves at some page of the document.
  const int32_t last_page = input.file_size == 0 ? 0 : static_cast<int32_t>(size * 7919 % input.file_size);
  bookmark_record_position(last_page);
  const bool other_run = input.bookmark_file_size >= 2 * kRecentListFileSize;
  if (other_run) fuzz_write_file(bookmark_path, input.bookmark_file + kRecentListFileSize, kRecentListFileSize);
  const FileList at_save = other_run ? file_list_of(input.bookmark_file + kRecentListFileSize) : before;
  FUZZ_CHECK(bookmark_save() == 0);
  const std::string saved = fuzz_read_file(bookmark_path);
  FUZZ_CHECK(saved.size() == static_cast<std::size_t>(kRecentListFileSize));
  const FileList after = file_list_of(reinterpret_cast<const uint8_t*>(saved.data()));
  check_saved_behind(after, at_save, other_run ? last_slot_named(at_save, name) : match);
  check_saved_front(after, before, match);
  FUZZ_CHECK(carries_name(after.slots[0], name));
  FUZZ_CHECK(le32(after.slots[0].bytes + kSizeAt) == input.file_size);
  FUZZ_CHECK(le32(after.slots[0].bytes + kPositionAt) == last_page);

  // Opened again, the document starts where it was left, unless a later slot carries
  // the same name (the last one is taken).
  if (last_slot_named(after, name) == 0) {
    int32_t again = -1;
    bookmark_lookup(input.name.c_str(), input.file_size, &again);
    FUZZ_CHECK(again == last_page);
  }
  recent_list = nullptr;
  return 0;
}
