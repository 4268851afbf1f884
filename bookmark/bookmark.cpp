#include "bookmark/bookmark.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bookmark/places.h"
#include "platform/display.h"
#include "platform/dos_file.h"
#include "platform/replace_file.h"
#include "platform/settings.h"
#include "platform/user_dirs.h"
#include "support/data_path.h"
#include "support/strtool.h"

RecentList* recent_list = nullptr;

namespace {

// Where each field lies in a record of bookmark.hrb. The file is read and written
// field by field so that it is the same whatever the host's byte order or padding.
constexpr int kNameOffset = 0;
constexpr int kSizeOffset = 50;
constexpr int kPositionOffset = 54;
constexpr int kReservedOffset = 58;

// A name field holds at most this many bytes in front of its terminator; longer names
// are stored and compared by their first bytes, so that they still find their record.
constexpr std::size_t kNameCharacters = kBookmarkNameSize - 1;

constexpr int kNoMatch = -1;

using ListBytes = uint8_t[kRecentListFileSize];

// A system-wide install cannot keep every user's list beside the program: theirs goes
// to this directory below their state directory.
constexpr const char* kStateSubdirectory = "hanread/";

// Where bookmark.hrb is read and written: the program's directory, unless
// bookmark_choose_place found that this user cannot write there.
PathParts state_place;
const PathParts* bookmark_place = &program_path_parts;

// What the per-file places know the document of this run by. bookmark_identify_document
// and bookmark_forget_document name the next lookup's document; the lookup takes that
// over for the run, so that a run that names nothing keeps bookmark.hrb alone.
enum class Identity { kNameOnly, kFile, kNotAFile };
struct DocumentIdentity {
  Identity identity;
  char canonical_path[kPathBufferSize];
  int64_t keyed_size;
  int64_t position_limit;
};
DocumentIdentity next_document{Identity::kNameOnly, {}, 0, 0};
DocumentIdentity this_document{Identity::kNameOnly, {}, 0, 0};

// settings.state_home/hanread/name; false when there is no state directory or the path
// does not fit.
bool make_state_path(char* path, std::size_t size, const char* name) {
  if (settings.state_home == nullptr) return false;
  const int length = std::snprintf(path, size, "%s/%s%s", settings.state_home, kStateSubdirectory, name);
  return length > 0 && static_cast<std::size_t>(length) < size;
}

// Builds the path of bookmark.hrb; false when it does not fit.
bool make_bookmark_path(char (&path)[kPathBufferSize]) {
  return make_data_path(bookmark_place, path, sizeof path, kBookmarkFileName) == 0;
}

int32_t read_le32(const uint8_t* bytes) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | bytes[i];
  return static_cast<int32_t>(value);
}

void write_le32(uint8_t* bytes, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
}

void decode_record(const uint8_t* bytes, BookmarkRecord* record) {
  std::memcpy(record->name, bytes + kNameOffset, kBookmarkNameSize);
  record->size = read_le32(bytes + kSizeOffset);
  record->position = read_le32(bytes + kPositionOffset);
  std::memcpy(record->reserved, bytes + kReservedOffset, kBookmarkReservedSize);
}

void encode_record(const BookmarkRecord& record, uint8_t* bytes) {
  std::memcpy(bytes + kNameOffset, record.name, kBookmarkNameSize);
  write_le32(bytes + kSizeOffset, record.size);
  write_le32(bytes + kPositionOffset, record.position);
  std::memcpy(bytes + kReservedOffset, record.reserved, kBookmarkReservedSize);
}

void decode_list(const ListBytes& bytes, RecentList* list) {
  for (int slot = 0; slot < kRecentSlots; ++slot) {
    decode_record(bytes + slot * kBookmarkRecordSize, &list->slots[slot]);
  }
}

void encode_list(const RecentList& list, ListBytes& bytes) {
  for (int slot = 0; slot < kRecentSlots; ++slot) {
    encode_record(list.slots[slot], bytes + slot * kBookmarkRecordSize);
  }
}

// A document name as a record holds it: upper-cased, cut to the field, terminated.
struct RecordName {
  char text[kBookmarkNameSize];
  std::size_t length;
};

// Cut first, then upper-cased: the case changes byte by byte, so the order is free.
RecordName record_name_of(const char* document_name) {
  RecordName name;
  name.length = strnlen(document_name, kNameCharacters);
  std::memcpy(name.text, document_name, name.length);
  name.text[name.length] = '\0';
  str_upper(name.text);
  return name;
}

// Byte for byte up to and including the terminator, never beyond the name field.
bool record_has_name(const BookmarkRecord& record, const RecordName& name) {
  return std::memcmp(record.name, name.text, name.length + 1) == 0;
}

// Fills the list from the bookmark file. Anything that does not deliver a whole list
// (no file, a directory or device, a symbolic link, which may point at anything, an
// unreadable or short file) leaves the list empty
// and returns false. A longer file contributes its first 940 bytes.
bool load_list(const char* path, RecentList* list) {
  ListBytes bytes;
  std::size_t count = 0;
  if (DosFile* file = dos_open(path, DosOpenMode::kReadBinaryNoLink)) {
    count = dos_read(bytes, 1, sizeof bytes, file);
    dos_close(file);
  }
  if (count < sizeof bytes) {
    *list = RecentList{};
    return false;
  }
  decode_list(bytes, list);
  return true;
}

// When several slots carry the name, the last of them is the document's.
int find_last_match(const RecentList& list, const RecordName& name) {
  int match = kNoMatch;
  for (int slot = 0; slot < kRecentSlots; ++slot) {
    if (record_has_name(list.slots[slot], name)) match = slot;
  }
  return match;
}

// The matched record goes to slot 0; the other nine keep their order behind it.
void move_to_front(const RecentList& snapshot, int match, RecentList* list) {
  list->slots[0] = snapshot.slots[match];
  int next = 1;
  for (int slot = 0; slot < kRecentSlots; ++slot) {
    if (slot != match) list->slots[next++] = snapshot.slots[slot];
  }
}

// A document whose size has changed starts again at its first page, and so does one
// whose record holds a position outside it (a file written by other means): the page
// loop would otherwise show a blank page and report a share beyond 100 or below 0.
bool lies_in_document(int32_t position, int32_t file_size) {
  return position == 0 || (position > 0 && position < file_size);
}

int32_t start_position_of(BookmarkRecord* record, int32_t file_size) {
  if (record->size != file_size || !lies_in_document(record->position, file_size)) {
    record->size = file_size;
    record->position = 0;
  }
  return record->position;
}

// Slots 0 to 8 of the snapshot become slots 1 to 9; slot 9 drops out.
void push_down(const RecentList& snapshot, RecentList* list) {
  for (int slot = 1; slot < kRecentSlots; ++slot) list->slots[slot] = snapshot.slots[slot - 1];
}

// A new document takes slot 0 over; only its name, size and position are written, the
// rest of the slot's bytes stay. The others move down one and slot 9 drops out.
void push_new_document(const RecentList& snapshot, const RecordName& name, int32_t file_size,
                       RecentList* list) {
  BookmarkRecord& front = list->slots[0];
  std::memcpy(front.name, name.text, name.length + 1);
  front.size = file_size;
  front.position = 0;
  push_down(snapshot, list);
}

// This run's record goes in front of the list as the file holds it now: an older
// record of the document makes room as move_to_front moves it, else slot 9 drops out.
// On the list the lookup read, this gives that same list again.
void put_in_front(const RecentList& on_disk, const BookmarkRecord& ours, RecentList* list) {
  const int match = find_last_match(on_disk, record_name_of(ours.name));
  if (match != kNoMatch) {
    move_to_front(on_disk, match, list);
  } else {
    push_down(on_disk, list);
  }
  list->slots[0] = ours;
}

// The per-file places of this run's document: false when it has none (no state
// directory, a document that is no file or was not identified, a path too long).
bool make_places_path(char (&path)[kPathBufferSize]) {
  return this_document.identity == Identity::kFile && make_state_path(path, sizeof path, kPlacesFileName);
}

void warn_not_saved(const char* path, const char* fallback_name, int error) {
  std::fprintf(stderr,
               "Warning: the bookmark file %s could not be saved (%s); "
               "the one that was there is left as it was.\n",
               display_printable_text(path[0] != '\0' ? path : fallback_name).c_str(), std::strerror(error));
}

// The state directory is made on the first save that needs it.
int make_state_directory() {
  char directory[kPathBufferSize];
  return make_state_path(directory, sizeof directory, "") ? make_private_directories(directory) : ENAMETOOLONG;
}

// A store that a save writes: its path, the first error (0 while the save may go
// ahead) and the lock held on it (-1 for none).
struct SavedStore {
  char path[kPathBufferSize];
  int error;
  int lock;
};

void prepare_and_lock(SavedStore* store, bool in_state_directory) {
  if (store->error == 0 && in_state_directory) store->error = make_state_directory();
  if (store->error != 0) return;
  store->lock = lock_file_updates(store->path);
  if (store->lock < 0) store->error = errno;
}

// Puts this run's record in front of bookmark.hrb as it is now and writes it back. The
// caller holds the lock.
int save_list(const char* path) {
  RecentList on_disk;
  load_list(path, &on_disk);
  const BookmarkRecord ours = recent_list->slots[0];
  put_in_front(on_disk, ours, recent_list);
  ListBytes bytes;
  encode_list(*recent_list, bytes);
  const NewFileAccess access = bookmark_place == &state_place ? NewFileAccess::kOwnerOnly : NewFileAccess::kAsUmaskAllows;
  return replace_file(path, bytes, sizeof bytes, access);
}

// The start position the per-file places hold for this run's document, or -1. It is
// held to the document's own end, which for a compressed document is not its keyed size.
int64_t place_of_document() {
  char path[kPathBufferSize];
  if (!make_places_path(path)) return -1;
  const int64_t place = places_lookup(path, this_document.canonical_path, this_document.keyed_size);
  return place == 0 || (place > 0 && place < this_document.position_limit) ? place : -1;
}

}  // namespace

int16_t bookmark_choose_place() {
  bookmark_place = &program_path_parts;
  char program_directory[kPathBufferSize];
  if (make_data_path(&program_path_parts, program_directory, sizeof program_directory, "") != 0 ||
      directory_writable(program_directory)) {
    return 0;
  }
  state_place = PathParts{};
  if (make_state_path(state_place.dir, sizeof state_place.dir, "")) bookmark_place = &state_place;
  return 0;
}

void bookmark_identify_document(const char* canonical_path, int64_t keyed_size, int64_t position_limit) {
  next_document.identity = Identity::kFile;
  std::snprintf(next_document.canonical_path, sizeof next_document.canonical_path, "%s", canonical_path);
  next_document.keyed_size = keyed_size;
  next_document.position_limit = position_limit;
}

void bookmark_forget_document() { next_document.identity = Identity::kNotAFile; }

int16_t bookmark_lookup(const char* document_name, int32_t file_size, int32_t* start_position) {
  this_document = next_document;
  next_document.identity = Identity::kNameOnly;
  if (this_document.identity == Identity::kNotAFile) {
    *recent_list = RecentList{};
    *start_position = 0;
    return 0;
  }
  char path[kPathBufferSize];
  make_bookmark_path(path);
  const RecordName name = record_name_of(document_name);
  const int match = load_list(path, recent_list) ? find_last_match(*recent_list, name) : kNoMatch;

  RecentList* snapshot = new RecentList(*recent_list);
  if (match != kNoMatch) {
    move_to_front(*snapshot, match, recent_list);
    *start_position = start_position_of(&recent_list->slots[0], file_size);
  } else {
    push_new_document(*snapshot, name, file_size, recent_list);
    *start_position = 0;
  }
  delete snapshot;
  // The place kept for this very file wins over the one kept for its name.
  const int64_t place = place_of_document();
  if (place >= 0) {
    *start_position = static_cast<int32_t>(place);
    recent_list->slots[0].position = *start_position;
  }
  return 0;
}

int16_t bookmark_record_position(int32_t position) {
  recent_list->slots[0].position = position;
  return 0;
}

// Both stores are saved by the same rules, each under its directory's lock, taken in
// this order by every run: the list's, then the places' unless it is the same. (The
// places' directory is a run's bookmark.hrb directory only when it is that run's
// places' too, so no two runs can wait for each other.)
int16_t bookmark_save() {
  if (this_document.identity == Identity::kNotAFile) return 0;
  SavedStore list{{}, 0, -1};
  if (!make_bookmark_path(list.path)) list.error = ENAMETOOLONG;
  SavedStore places{{}, 0, -1};
  const bool with_places = make_places_path(places.path);
  prepare_and_lock(&list, bookmark_place == &state_place);
  // Given up on the list's lock: the places are not waited for either.
  if (list.error == EINTR) places.error = EINTR;
  if (with_places && !(list.lock >= 0 && same_update_lock(list.path, places.path))) {
    prepare_and_lock(&places, true);
  }
  if (list.error == 0) list.error = save_list(list.path);
  if (with_places && places.error == 0) {
    places.error = places_save(places.path, this_document.canonical_path, this_document.keyed_size,
                               recent_list->slots[0].position);
  }
  unlock_file_updates(places.lock);
  unlock_file_updates(list.lock);
  if (list.error != 0) warn_not_saved(list.path, kBookmarkFileName, list.error);
  if (with_places && places.error != 0) warn_not_saved(places.path, kPlacesFileName, places.error);
  return list.error == 0 && (!with_places || places.error == 0) ? 0 : -1;
}
