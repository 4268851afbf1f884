#include "search/search.h"

#include <algorithm>
#include <cstring>

#include "document/document.h"
#include "search/source_filter.h"
#include "support/line_break.h"

namespace {

constexpr int32_t kBlockSize = 256 * 1024;
// Source bytes that hold a match of the query's length of text bytes, however the
// text was transcoded: at most four source bytes a text byte (a character KS X 1001
// lacks is one '?' or one placeholder), and a character cut at the block's end.
constexpr int32_t kLongestCharacter = 4;
constexpr int32_t kTailSize = kMostSourceBytesPerTextByte * kQueryMaxBytes + kLongestCharacter;
// A block going back begins at a character start up to three bytes before its size.
constexpr int32_t kLongestBlock = kBlockSize + kLongestCharacter;
constexpr int32_t kBlockCapacity = kLongestBlock + kTailSize + 1;
constexpr uint8_t kHighByte = 0x80;

struct SearchState {
  Query query;
  bool has_query;
  bool filter_made;  // on the query's first search of a UTF-8 document
  int32_t match_end;
  // Where the match the last search found lies: in block, at match_index, or, found
  // near its runs, in source_bytes.
  int32_t match;
  int32_t match_index;
  bool near_runs;
};
SearchState state;

SourceFilter source_filter;
// A UTF-8 block's own bytes and as many after it as a match that begins in it reaches.
uint8_t source_bytes[kLongestBlock + kSourceReach + kScanPadding];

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
    // The file's own bytes: the page of a match and the lines about it are read from here.
    document_lend_source(block.bytes, start, block.length);
  }
}

// The source offset of the match at index, noting where it ends.
int32_t match_at(int32_t index, int32_t size) {
  const int32_t after = index + state.query.length;
  state.match_end = after < block.length ? source_of(after) : document_is_transcoded() ? size : block.start + after;
  state.match_index = index;
  return source_of(index);
}

// A UTF-8 block's own bytes, read for the source filter: where the runs that stand for
// the matches that begin in the block lie. A match begins at most reach_before bytes
// before its run, so those runs lie before the block's end + reach_before.
struct RunBytes {
  int32_t start;   // source offset of source_bytes[0]
  int32_t length;  // bytes read
  int32_t stop;    // runs begin before this offset from start
};
RunBytes run_bytes;

// Reads them; false when the block is to be converted whole instead: the document is
// not UTF-8, or the query has no run.
bool read_run_bytes(int32_t start, int32_t end, int32_t size) {
  if (document_encoding() != SourceEncoding::kUtf8 || (state.filter_made && !source_filter.usable)) return false;
  run_bytes = RunBytes{start, 0, 0};
  if (state.filter_made && source_filter.never) return true;
  const auto until = static_cast<int32_t>(std::min<int64_t>(size, int64_t{end} + kSourceReach));
  run_bytes.length = document_read_source(start, until, source_bytes);
  document_lend_source(source_bytes, start, run_bytes.length);
  std::memset(source_bytes + run_bytes.length, 0, kScanPadding);
  if (!state.filter_made) {
    source_filter_compile(&state.query, source_bytes, run_bytes.length, &source_filter);
    state.filter_made = true;
    if (!source_filter.usable) return false;
  }
  run_bytes.stop = end - start + source_filter.reach_before;
  return true;
}

// The source offset of the first run at or after at, or -1.
int32_t next_run(int32_t at) {
  const int32_t s = source_filter_next(&source_filter, source_bytes, run_bytes.length, at - run_bytes.start, run_bytes.stop);
  return s < 0 ? -1 : run_bytes.start + s;
}

// Runs in a block beyond this many are too many to look at one by one: converting the
// block whole costs less.
constexpr int32_t kFewRuns = 64;

struct Match {
  int32_t at;  // -1 for none yet
  int32_t end;
};

// The first (or the last) match that begins in [start, end) within the stretch of the
// run at run, from reach_before bytes before it, if it is nearer the search's start
// than *best.
void match_near_run(int32_t run, int32_t start, int32_t end, int32_t size, bool last, Match* best) {
  read_block(document_character_start(std::max(start, run - source_filter.reach_before)), run + 1, size);
  ScanCursor cursor{0};
  query_scan(&state.query, block.bytes, block.length, 0, block.scan_end, &cursor, [&](int32_t s) {
    const int32_t at = source_of(s);
    if (at < start) return true;
    if (at >= end) return false;
    if (best->at < 0 || (last ? at > best->at : at < best->at)) {
      best->at = match_at(s, size);
      best->end = state.match_end;
    }
    return last;
  });
}

int32_t found_match(const Match& best) {
  if (best.at >= 0) state.match_end = best.end;
  return best.at;
}

// Going forward the runs are looked at as they are found, nearest first, so that a
// match near the block's start costs no search for the runs after it. After a few that
// stand for no match, a block that holds too many is converted whole (*whole).
constexpr int32_t kRunsTriedFirst = 4;

bool holds_too_many_runs(int32_t from) {
  int32_t count = 0;
  for (int32_t run = next_run(from); run >= 0 && count <= kFewRuns - kRunsTriedFirst; run = next_run(run + 1)) ++count;
  return count > kFewRuns - kRunsTriedFirst;
}

int32_t first_match_near_runs(int32_t start, int32_t end, int32_t size, bool* whole) {
  Match best{-1, 0};
  int32_t tried = 0;
  for (int32_t run = next_run(start); run >= 0; run = next_run(run + 1)) {
    // No run further on stands for a match before the best.
    if (best.at >= 0 && run - source_filter.reach_before > best.at) break;
    if (best.at < 0 && tried++ == kRunsTriedFirst && holds_too_many_runs(run)) {
      *whole = true;
      return -1;
    }
    match_near_run(run, start, end, size, false, &best);
  }
  return found_match(best);
}

// Going back the last runs stand for the matches nearest the search's start: all are
// found and the last kFewRuns kept, in order, round the list. Too many: *whole.
constexpr int32_t kMostRunsGoingBack = 16 * kFewRuns;
struct Runs {
  int32_t count;
  int32_t at[kFewRuns];
};
Runs runs;

int32_t last_match_near_runs(int32_t start, int32_t end, int32_t size, bool* whole) {
  int32_t found = 0;
  for (int32_t run = next_run(start); run >= 0; run = next_run(run + 1)) {
    if (found == kMostRunsGoingBack) {
      *whole = true;
      return -1;
    }
    runs.at[found % kFewRuns] = run;
    runs.count = std::min(++found, kFewRuns);
  }
  if (found > kFewRuns) std::rotate(runs.at, runs.at + found % kFewRuns, runs.at + kFewRuns);
  Match best{-1, 0};
  for (int32_t r = runs.count - 1; r >= 0; --r) {
    // No run before it stands for a match after the best.
    if (best.at >= 0 && runs.at[r] < best.at) break;
    match_near_run(runs.at[r], start, end, size, true, &best);
  }
  // A run left out, before the first kept, could stand for a match after the best only
  // when the best begins before that.
  *whole = found > kFewRuns && best.at < runs.at[0];
  return *whole ? -1 : found_match(best);
}

// The first match in the block [start, end) converted whole, or -1 with *next where
// the block after it begins (size when none is left).
int32_t first_match_in_block(int32_t start, int32_t end, int32_t size, int32_t* next) {
  read_block(start, end, size);
  ScanCursor cursor{0};
  int32_t found = -1;
  query_scan(&state.query, block.bytes, block.length, 0, block.scan_end, &cursor, [&](int32_t s) {
    found = s;
    return false;
  });
  if (found >= 0) return match_at(found, size);
  *next = size;
  if (end >= size || block.scan_end >= block.length) return -1;
  // The next block begins with the unit that this one's last candidate is not.
  const int32_t unit = scan_unit_start_from(block.bytes, block.scan_end, &cursor);
  if (unit < block.length) *next = source_of(unit);
  return -1;
}

// The last match in the block [start, end) converted whole, or -1 with *first the
// offset from which its units were paired (the block before it ends there).
int32_t last_match_in_block(int32_t start, int32_t end, int32_t size, int32_t* first) {
  read_block(start, end, size);
  // Bytes below 0x80 stand alone: after the first one, units pair as from the
  // document's start. (A block of nothing but high bytes pairs from its start.)
  *first = 0;
  if (!document_is_transcoded() && start > 0) {
    const uint8_t* low = std::find_if(block.bytes, block.bytes + block.scan_end, [](uint8_t b) { return b < kHighByte; });
    if (low != block.bytes + block.scan_end) *first = static_cast<int32_t>(low - block.bytes) + 1;
  }
  ScanCursor cursor{*first};
  int32_t found = -1;
  query_scan(&state.query, block.bytes, block.length, *first, block.scan_end, &cursor, [&](int32_t s) {
    found = s;
    return true;
  });
  return found >= 0 ? match_at(found, size) : -1;
}

int32_t found(int32_t match, bool near_runs) {
  state.match = match;
  state.near_runs = near_runs;
  return match;
}

// Going back from a match, the first CR or LF met ends a line: the LF of a CR LF comes
// first, and no match begins with an LF.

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

int32_t search_match_paragraph(int32_t reach) {
  if (!document_breaks_are_bytes()) return -1;
  const int32_t lowest = state.match - std::min<int32_t>(reach, kTextWindowSize);
  if (state.near_runs) {
    for (int32_t i = state.match - run_bytes.start - 1; i >= 0 && run_bytes.start + i >= lowest; --i) {
      if (is_line_break_byte(source_bytes[i])) return run_bytes.start + i + 1;
    }
    return -1;
  }
  // A CR or LF in the text is one in the source.
  for (int32_t i = state.match_index - 1; i >= 0 && source_of(i) >= lowest; --i) {
    if (is_line_break_byte(block.bytes[i])) return source_of(i + 1);
  }
  return -1;
}

const Query* search_query() { return state.has_query ? &state.query : nullptr; }

int32_t search_forward(int32_t from, int32_t size, SearchWatch watch) {
  const int64_t total = size - from;
  for (int32_t start = from; start < size;) {
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(size, int64_t{start} + kBlockSize));
    bool whole = !read_run_bytes(start, end, size);
    int32_t next = size;
    int32_t match = whole ? -1 : first_match_near_runs(start, end, size, &whole);
    if (whole) {
      match = first_match_in_block(start, end, size, &next);
    } else if (end < size) {
      next = document_character_start(end);
    }
    if (match >= 0) return found(match, !whole);
    if (next >= size) break;
    start = next;
    if (watch != nullptr && !watch(start - from, total)) return kSearchStopped;
  }
  return kSearchNotFound;
}

int32_t search_backward(int32_t before, int32_t size, SearchWatch watch) {
  const int64_t total = before;
  for (int32_t end = before; end > 0;) {
    const int32_t start = document_character_start(std::max(0, end - kBlockSize));
    if (start >= end) break;
    bool whole = !read_run_bytes(start, end, size);
    int32_t first = 0;
    int32_t match = whole ? -1 : last_match_near_runs(start, end, size, &whole);
    if (whole) match = last_match_in_block(start, end, size, &first);
    if (match >= 0) return found(match, !whole);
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
