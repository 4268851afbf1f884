// A UTF-8 document is looked through in its own bytes before any of it is converted.
// ASCII stands for itself in UTF-8 and never lies inside another character, and every
// other character a query unit accepts has known UTF-8 forms; a run of units whose
// forms all have one length is then a pattern of bytes at fixed offsets. A block in
// which that pattern lies nowhere holds no match and needs no converting; any other
// block is converted and matched as always, so the matches found are the same.
#pragma once

#include <cstdint>

#include "search/search_query.h"

// Units of the run tested whole, and the longest UTF-8 form among them.
inline constexpr int kRunUnits = 4;
inline constexpr int kLongestForm = 3;
// Source bytes a byte of the text may take at most: a four-byte character read as one
// '?'.
inline constexpr int32_t kMostSourceBytesPerTextByte = 4;
// How far past a block's end the bytes of a match that begins in it may lie.
inline constexpr int32_t kSourceReach = kMostSourceBytesPerTextByte * kQueryMaxBytes + kRunUnits * kLongestForm;

inline constexpr int32_t kFormPatterns = 0x10000;  // the characters below U+10000
inline constexpr int32_t kPatternWord = 64;

struct SourceFilter {
  bool usable;  // false: the query has no such run, every block is converted
  bool never;   // a unit that no UTF-8 text is read as: nothing matches
  int16_t run_units;
  int16_t run_bytes;
  int32_t reach_before;  // source bytes the units before the run may take
  int16_t filter_count;
  ByteFilter filters[kMostByteFilters];
  uint8_t widths[kRunUnits];
  uint64_t accepted[kRunUnits][kFormPatterns / kPatternWord];  // each unit's characters
  // The bytes that the unit before the run can end with, and the one after it begin
  // with; all of them where there is no such unit.
  ByteSet before;
  ByteSet after;
};

// The filter for the query, its run and tested offsets chosen by how often their
// bytes occur in the sample (some of the document's own bytes).
void source_filter_compile(const Query* query, const uint8_t* sample, int32_t length, SourceFilter* filter);

// The first place in [begin, end) of bytes where the run's pattern begins, or -1;
// bytes holds length bytes and kScanPadding readable ones after them.
int32_t source_filter_next(const SourceFilter* filter, const uint8_t* bytes, int32_t length, int32_t begin, int32_t end);
