// A search query compiled for KS C 5601 text, and the scan that finds it in a run of
// that text. Folding is always on: an ASCII letter matches both cases unless the query
// holds an upper-case letter; a Hanja matches the Hangul syllable of its reading as
// well as itself; a lone initial consonant of KS X 1001's jamo row matches every
// syllable, and every Hanja by its reading, that begins with it. A match never begins
// inside a two-byte code and never holds a CR or LF.
#pragma once

#include <cstdint>

inline constexpr int16_t kQueryMaxBytes = 128;
// Bytes a scanned text must have readable after its end: the scan loads in blocks.
inline constexpr int32_t kScanPadding = 64;

// One unit of the query and what it matches.
struct QueryUnit {
  uint8_t size;       // 1 or 2
  uint8_t first;      // the byte, or the lead byte
  uint8_t second;     // the other case of a letter (or the byte again), or the trail byte
  uint8_t initial;    // a lone initial consonant: its index 0..18; else kNoInitial
  uint16_t syllable;  // a Hangul syllable: its code, matched by Hanja that read it; else 0
};
inline constexpr uint8_t kNoInitial = 0xFF;

// What the scan tests first: the bytes that can lie at one offset of a match, as a few
// ranges (a superset; every candidate is checked whole).
inline constexpr int kFilterRanges = 3;
struct ByteFilter {
  int16_t offset;
  int16_t range_count;
  uint8_t low[kFilterRanges];
  uint8_t high[kFilterRanges];
};

struct Query {
  int16_t length;  // bytes of a match; 0 for a query that matches nothing
  int16_t unit_count;
  QueryUnit units[kQueryMaxBytes];
  ByteFilter filters[2];
};

// Compiles the KS C 5601 text [text, text + length); false when it is empty or too
// long. A query that holds CR or LF compiles to one that matches nothing.
bool query_compile(const uint8_t* text, int16_t length, Query* query);

// Whether the query's folding is in play (more than byte-for-byte equality).
bool query_folds(const Query* query);

// Where a scan of one run of text stands: every byte from `aligned` on is paired as
// from there, `aligned` being the start of a unit.
struct ScanCursor {
  int32_t aligned;
};

// Calls found(s) for every match start s in [begin, end) of text, in order, while it
// returns true; text holds at least s + query length bytes for every such s, and
// kScanPadding readable bytes after length. Units are paired from cursor->aligned (at
// most begin). Returns false when found stopped it.
template <typename Found>
bool query_scan(const Query* query, const uint8_t* text, int32_t length, int32_t begin, int32_t end,
                ScanCursor* cursor, Found&& found);

// Whether the unit at s, paired from cursor->aligned, begins there; moves the cursor
// to s or just past it.
bool scan_is_unit_start(const uint8_t* text, int32_t s, ScanCursor* cursor);
// The first unit start at or after s.
int32_t scan_unit_start_from(const uint8_t* text, int32_t s, ScanCursor* cursor);
// Whether the text at s matches the query whole (s a unit start, the query's length of
// bytes readable).
bool query_matches_at(const Query* query, const uint8_t* text);
// Whether a character of the text whose KS C 5601 form is [form, form + size) matches
// the unit.
bool query_unit_accepts(const QueryUnit& unit, const uint8_t* form, int16_t size);
// The scan looks at groups of this many candidate starts at once.
inline constexpr int32_t kCandidateGroup = 32;
// From the group at i on (i < end), the first group that holds a start where the
// filters' bytes lie: returns its start (end or more when none) and sets bit k of
// *mask for the start group + k.
int32_t query_next_candidates(const Query* query, const uint8_t* text, int32_t i, int32_t end, uint32_t* mask);
// The same for count (1 to kMostByteFilters) filters of any byte offsets.
inline constexpr int kMostByteFilters = 3;
int32_t byte_filters_next_candidates(const ByteFilter* filters, int count, const uint8_t* text, int32_t i, int32_t end,
                                     uint32_t* mask);
// Which byte values may lie at one offset, and that set as a filter.
using ByteSet = bool[256];
ByteFilter byte_filter_of(const ByteSet& set, int16_t offset);

template <typename Found>
bool query_scan(const Query* query, const uint8_t* text, int32_t length, int32_t begin, int32_t end,
                ScanCursor* cursor, Found&& found) {
  if (query->length == 0) return true;
  end = end < length - query->length + 1 ? end : length - query->length + 1;
  for (int32_t i = begin; i < end; i += kCandidateGroup) {
    uint32_t mask = 0;
    i = query_next_candidates(query, text, i, end, &mask);
    for (; mask != 0 && i < end; mask &= mask - 1) {
      const int32_t s = i + __builtin_ctz(mask);
      if (s >= end) break;
      if (query_matches_at(query, text + s) && scan_is_unit_start(text, s, cursor) && !found(s)) return false;
    }
  }
  return true;
}
