#include "bookmark/places.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/display.h"
#include "platform/dos_file.h"
#include "platform/replace_file.h"
#include "support/data_path.h"

namespace {

constexpr const char* kFormatName = "hanread-places ";
constexpr const char* kHeader = "hanread-places 1";
constexpr char kFieldSeparator = '\t';
constexpr char kLineEnd = '\n';
constexpr char kEscape = '\\';

// The longest line a path of this system gives, every byte escaped, and so the most a
// store of kPlacesKept lines can hold; anything beyond is not read.
constexpr std::size_t kEscapedByteWidth = 4;  // \xHH
constexpr std::size_t kLargestNumbers = 2 * 20;
constexpr std::size_t kLargestLine = kEscapedByteWidth * kPathBufferSize + kLargestNumbers;
constexpr std::size_t kLargestStore = (kPlacesKept + 1) * kLargestLine;
constexpr std::size_t kReadChunk = 64 * 1024;

constexpr int kDecimalDigitsOfInt64 = 19;

struct PlaceLine {
  int64_t size;
  int32_t position;
  char path[kPathBufferSize];
};

enum class StoreKind { kOurs, kWithoutHeader, kOtherVersion };

// The store as it is on the disk, whole; empty when there is none (a link or anything
// but a regular file counts as none).
std::string read_store(const char* path) {
  std::string store;
  DosFile* file = dos_open(path, DosOpenMode::kReadBinaryNoLink);
  if (file == nullptr) return store;
  // Through a chunk rather than into a string grown ahead of the bytes, which would
  // fill and touch 64 KiB more than a small store holds at every start and quit.
  static char chunk[kReadChunk];
  while (store.size() < kLargestStore) {
    const std::size_t count = dos_read(chunk, 1, sizeof chunk, file);
    if (count == 0) break;
    store.append(chunk, count);
  }
  dos_close(file);
  if (store.size() > kLargestStore) store.resize(kLargestStore);
  return store;
}

// Digits only, no sign, at most largest.
bool parse_number(const char* begin, const char* end, int64_t largest, int64_t* value) {
  if (begin == end || end - begin > kDecimalDigitsOfInt64) return false;
  int64_t number = 0;
  for (const char* p = begin; p < end; ++p) {
    if (*p < '0' || *p > '9') return false;
    const int digit = *p - '0';
    if (number > (largest - digit) / 10) return false;
    number = number * 10 + digit;
  }
  *value = number;
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte an escape at p (just behind the backslash) stands for, and its length.
bool unescape_one(const char* p, const char* end, char* byte, std::size_t* length) {
  if (p == end) return false;
  switch (*p) {
    case '\\': *byte = '\\'; *length = 1; return true;
    case 'n': *byte = '\n'; *length = 1; return true;
    case 't': *byte = '\t'; *length = 1; return true;
    case 'r': *byte = '\r'; *length = 1; return true;
    case 'x': {
      if (end - p < 3) return false;
      const int high = hex_value(p[1]);
      const int low = hex_value(p[2]);
      if (high < 0 || low < 0) return false;
      *byte = static_cast<char>(high * 16 + low);
      *length = 3;
      return true;
    }
    default: return false;
  }
}

// An absolute path without a NUL that fits a path buffer.
bool unescape_path(const char* begin, const char* end, char (&path)[kPathBufferSize]) {
  std::size_t length = 0;
  for (const char* p = begin; p < end;) {
    char byte = *p;
    std::size_t step = 1;
    if (byte == kEscape) {
      if (!unescape_one(p + 1, end, &byte, &step)) return false;
      ++step;
    } else if (static_cast<unsigned char>(byte) < 0x20) {
      return false;  // raw control bytes are never written
    }
    if (byte == '\0' || length + 1 >= sizeof path) return false;
    path[length++] = byte;
    p += step;
  }
  path[length] = '\0';
  return length > 0 && path[0] == '/';
}

bool parse_line(const char* begin, const char* end, PlaceLine* line) {
  const char* first_tab = static_cast<const char*>(std::memchr(begin, kFieldSeparator, static_cast<std::size_t>(end - begin)));
  if (first_tab == nullptr) return false;
  const char* second_tab =
      static_cast<const char*>(std::memchr(first_tab + 1, kFieldSeparator, static_cast<std::size_t>(end - first_tab - 1)));
  if (second_tab == nullptr) return false;
  int64_t position = 0;
  if (!parse_number(begin, first_tab, INT64_MAX, &line->size) ||
      !parse_number(first_tab + 1, second_tab, INT32_MAX, &position) || !unescape_path(second_tab + 1, end, line->path)) {
    return false;
  }
  line->position = static_cast<int32_t>(position);
  return true;
}

// The length of the UTF-8 sequence at p (shortest form, no surrogates, at most
// U+10FFFF), or 0 when the bytes there are not one.
std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = *p;
  std::size_t length = 0;
  uint32_t code = 0;
  uint32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u, smallest = 0x10000;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = code << 6 | (p[i] & 0x3Fu);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return code >= smallest && code <= 0x10FFFF && !surrogate ? length : 0;
}

void append_escaped_path(const char* path, std::string* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(path);
  const unsigned char* end = p + std::strlen(path);
  while (p < end) {
    const unsigned char byte = *p;
    std::size_t sequence = 0;
    switch (byte) {
      case '\\': *out += "\\\\"; break;
      case '\n': *out += "\\n"; break;
      case '\t': *out += "\\t"; break;
      case '\r': *out += "\\r"; break;
      default:
        if (byte >= 0x80) sequence = utf8_sequence_length(p, end);
        if (sequence > 0) {
          out->append(reinterpret_cast<const char*>(p), sequence);
          p += sequence - 1;
        } else if (byte < 0x20 || byte >= 0x7F) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02X", byte);
          *out += hex;
        } else {
          *out += static_cast<char>(byte);
        }
    }
    ++p;
  }
}

void append_line(int64_t size, int32_t position, const char* path, std::string* out) {
  char numbers[kLargestNumbers + 3];
  std::snprintf(numbers, sizeof numbers, "%lld%c%ld%c", static_cast<long long>(size), kFieldSeparator,
                static_cast<long>(position), kFieldSeparator);
  *out += numbers;
  append_escaped_path(path, out);
  *out += kLineEnd;
}

void warn_damaged(const char* store_path, int line_number) {
  std::fprintf(stderr, "hanread: %s, line %d: not a place; it is skipped\n",
               display_printable_text(store_path).c_str(), line_number);
}

// Where the records start, past the header.
StoreKind kind_of(const std::string& store, std::size_t* records) {
  const std::size_t header = std::strlen(kHeader);
  const bool ours = store.compare(0, header, kHeader) == 0 && (store.size() == header || store[header] == kLineEnd);
  if (ours) {
    *records = std::min(store.size(), header + 1);
    return StoreKind::kOurs;
  }
  *records = 0;
  return store.compare(0, std::strlen(kFormatName), kFormatName) == 0 ? StoreKind::kOtherVersion
                                                                       : StoreKind::kWithoutHeader;
}

// Hands each record line of the store, parsed, to visit, in order, until visit returns
// false; a line that does not parse is skipped (and reported when warn).
template <typename Visit>
void for_each_place(const std::string& store, std::size_t start, const char* store_path, bool warn, Visit visit) {
  int line_number = start == 0 ? 1 : 2;
  PlaceLine line;
  for (std::size_t begin = start; begin < store.size(); ++line_number) {
    std::size_t end = store.find(kLineEnd, begin);
    if (end == std::string::npos) end = store.size();
    const bool parsed = parse_line(store.data() + begin, store.data() + end, &line);
    if (parsed && !visit(line, begin, end)) return;
    if (!parsed && warn) warn_damaged(store_path, line_number);
    begin = end + 1;
  }
}

void warn_other_version(const char* store_path) {
  std::fprintf(stderr, "hanread: %s is of another version of the program; it is left as it is\n",
               display_printable_text(store_path).c_str());
}

}  // namespace

int64_t places_lookup(const char* places_path, const char* canonical_path, int64_t keyed_size) {
  const std::string store = read_store(places_path);
  std::size_t records = 0;
  if (kind_of(store, &records) == StoreKind::kOtherVersion) {
    warn_other_version(places_path);
    return -1;
  }
  int64_t found = -1;
  for_each_place(store, records, places_path, true, [&](const PlaceLine& line, std::size_t, std::size_t) {
    if (std::strcmp(line.path, canonical_path) != 0) return true;
    if (line.size == keyed_size) found = line.position;
    return false;  // the first record of a path is its latest
  });
  return found;
}

int places_save(const char* places_path, const char* canonical_path, int64_t keyed_size, int32_t position) {
  const std::string store = read_store(places_path);
  std::size_t records = 0;
  if (kind_of(store, &records) == StoreKind::kOtherVersion) return ENOTSUP;
  std::string saved = kHeader;
  saved += kLineEnd;
  append_line(keyed_size, position, canonical_path, &saved);
  int kept = 1;
  for_each_place(store, records, places_path, false, [&](const PlaceLine& line, std::size_t begin, std::size_t end) {
    if (kept == kPlacesKept) return false;
    if (std::strcmp(line.path, canonical_path) != 0) {
      saved.append(store, begin, end - begin);
      saved += kLineEnd;
      ++kept;
    }
    return true;
  });
  return replace_file(places_path, saved.data(), saved.size(), NewFileAccess::kOwnerOnly);
}
