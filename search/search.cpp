#include "search/search.h"

#include <algorithm>
#include <cstring>

#include "document/document.h"
#include "search/source_filter.h"

namespace {

constexpr int32_t kBlockSize = 256 * 1024;
// Source bytes that hold a match of the query's length of text bytes, however the
// text was transcoded: at most four source bytes a text byte (a character KS X 1001
// lacks is one '?' or one placeholder), and a character cut at the block's end.
constexpr int32_t kLongestCharacter = 4;
constexpr int32_t kTailSize = kMostSourceBytesPerTextByte * kQueryMaxBytes + kLongestCharacter;
constexpr int32_t kBlockCapacity = kBlockSize + kTailSize + 1;
constexpr uint8_t kHighByte = 0x80;

struct SearchState {
  Query query;
  bool has_query;
  bool filter_made;  // on the query's first search of a UTF-8 document
  int32_t match_end;
};
SearchState state;

SourceFilter source_filter;
// A UTF-8 block's own bytes and as many after it as a match that begins in it reaches.
uint8_t source_bytes[kBlockSize + kSourceReach + kScanPadding];

// One block of text: its bytes, the source offset of each when transcoded, and
// kScanPadding bytes after them.
struct TextBlock {
  int32_t start;   // source offset of bytes[0]
  int32_t length;  // bytes read
  int32_t scan_end;  // the first byte whose character begins at or after the block's end
  uint8_t bytes[kBlockCapacity + kScanPadding];
  int32_t sources[kBlockCapacity];
};
TextBlock block;

uint8_t mark_text[kSearchMarkText + kScanPadding];

int32_t source_of(int32_t index) {
  return document_is_transcoded() ? block.sources[index] : block.start + index;
}

// Reads the text of the characters that begin in [start, end) and what follows them
// as far as a match that begins there can reach.
void read_block(int32_t start, int32_t end, int32_t size) {
  block.start = start;
  block.length = document_read_text(start, std::min<int64_t>(size, int64_t{end} + kTailSize), block.bytes, block.sources);
  if (document_is_transcoded()) {
    block.scan_end = static_cast<int32_t>(std::lower_bound(block.sources, block.sources + block.length, end) - block.sources);
  } else {
    block.scan_end = std::min(end - start, block.length);
  }
}

// Whether a match may begin in [start, end): in a UTF-8 document, only where the
// source filter finds its run (at most reach_before bytes after the match's start).
bool block_may_match(int32_t start, int32_t end, int32_t size) {
  if (document_encoding() != SourceEncoding::kUtf8 || (state.filter_made && !source_filter.usable)) return true;
  if (state.filter_made && source_filter.never) return false;
  const auto until = static_cast<int32_t>(std::min<int64_t>(size, int64_t{end} + kSourceReach));
  const int32_t length = document_read_source(start, until, source_bytes);
  std::memset(source_bytes + length, 0, kScanPadding);
  if (!state.filter_made) {
    source_filter_compile(&state.query, source_bytes, length, &source_filter);
    state.filter_made = true;
    if (!source_filter.usable) return true;
  }
  return source_filter_finds(&source_filter, source_bytes, length, 0, end - start + source_filter.reach_before);
}

// The source offset of the match at index, noting where it ends.
int32_t match_at(int32_t index, int32_t size) {
  const int32_t after = index + state.query.length;
  state.match_end = after < block.length ? source_of(after) : document_is_transcoded() ? size : block.start + after;
  return source_of(index);
}

}  // namespace

bool search_set_query(const char* utf8) {
  uint8_t text[kQueryMaxBytes];
  const int32_t length = document_ks_text_of(utf8, text, kQueryMaxBytes);
  Query compiled;
  if (length <= 0 || !query_compile(text, static_cast<int16_t>(length), &compiled)) return false;
  state.query = compiled;
  state.has_query = true;
  state.filter_made = false;
  return true;
}

bool search_has_query() { return state.has_query; }

int32_t search_match_end() { return state.match_end; }

const Query* search_query() { return state.has_query ? &state.query : nullptr; }

int32_t search_forward(int32_t from, int32_t size, SearchWatch watch) {
  const int64_t total = size - from;
  for (int32_t start = from; start < size;) {
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(size, int64_t{start} + kBlockSize));
    if (block_may_match(start, end, size)) {
      read_block(start, end, size);
      ScanCursor cursor{0};
      int32_t found = -1;
      query_scan(&state.query, block.bytes, block.length, 0, block.scan_end, &cursor, [&](int32_t s) {
        found = s;
        return false;
      });
      if (found >= 0) return match_at(found, size);
      if (end >= size || block.scan_end >= block.length) break;
      // The next block begins with the unit that this one's last candidate is not.
      const int32_t next = scan_unit_start_from(block.bytes, block.scan_end, &cursor);
      if (next >= block.length) break;
      start = source_of(next);
    } else {
      if (end >= size) break;
      start = document_character_start(end);
    }
    if (watch != nullptr && !watch(start - from, total)) return kSearchStopped;
  }
  return kSearchNotFound;
}

int32_t search_backward(int32_t before, int32_t size, SearchWatch watch) {
  const int64_t total = before;
  for (int32_t end = before; end > 0;) {
    const int32_t start = document_character_start(std::max(0, end - kBlockSize));
    if (start >= end) break;
    // Bytes below 0x80 stand alone: after the first one, units pair as from the
    // document's start. (A block of nothing but high bytes pairs from its start.)
    int32_t first = 0;
    if (block_may_match(start, end, size)) {
      read_block(start, end, size);
      if (!document_is_transcoded() && start > 0) {
        const uint8_t* low = std::find_if(block.bytes, block.bytes + block.scan_end, [](uint8_t b) { return b < kHighByte; });
        if (low != block.bytes + block.scan_end) first = static_cast<int32_t>(low - block.bytes) + 1;
      }
      ScanCursor cursor{first};
      int32_t found = -1;
      query_scan(&state.query, block.bytes, block.length, first, block.scan_end, &cursor, [&](int32_t s) {
        found = s;
        return true;
      });
      if (found >= 0) return match_at(found, size);
    }
    end = start + first;
    if (watch != nullptr && !watch(before - end, total)) return kSearchStopped;
  }
  return kSearchNotFound;
}

const uint8_t* search_padded_copy(const uint8_t* text, int32_t length) {
  std::memcpy(mark_text, text, static_cast<std::size_t>(length));
  std::memset(mark_text + length, 0, kScanPadding);
  return mark_text;
}
