/*
 * Turns a query into units, each holding what it accepts, and tells where text matches them.
 * query_compile builds the units and two byte filters; a scan then takes groups of candidate
 * starts from query_next_candidates, checks each whole with query_matches_at, and asks
 * scan_is_unit_start whether it falls on a character boundary. The filters may pass too much but
 * must not drop a match, since nothing later looks at a start they reject. Folding of two-byte
 * units rests on one shared set of tables, filled by the first query_compile, so a query must be
 * compiled before text is matched against it.
 */
#include "search/search_query.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "font/hanja.h"
#include "font/ks_character.h"
#include "support/line_break.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint8_t kHighByte = 0x80;
// Leads 0xB0 to 0xC8 with trails 0xA1 to 0xFE make 25 rows of 94 codes, the 2350 precomposed
// syllables of KS X 1001.
constexpr uint8_t kSyllableFirstLead = 0xB0;
constexpr uint8_t kSyllableLastLead = 0xC8;
constexpr uint8_t kKsFirstTrail = 0xA1;
constexpr uint8_t kKsLastTrail = 0xFE;
constexpr char32_t kFirstSyllable = 0xAC00;
constexpr char32_t kLastSyllable = 0xD7A3;
constexpr char32_t kSyllablesPerInitial = 21 * 28;

// The initial consonants of modern Hangul in their order, as KS X 1001's jamo row
// gives them (the compatibility jamo of Unicode).
constexpr char32_t kInitialJamo[] = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141,
                                     0x3142, 0x3143, 0x3145, 0x3146, 0x3147, 0x3148, 0x3149,
                                     0x314A, 0x314B, 0x314C, 0x314D, 0x314E};

// Two-byte units by their low seven bits of either byte.
constexpr int kUnitCodes = 128 * 128;
// Dropping the high bits packs 0xB0A1 into 0x30 * 128 + 0x21 = 6177. The bytes 0x30 0x21 would
// land on the same entry, so callers make sure that both bytes are high before they look anything
// up.
int unit_index(uint8_t lead, uint8_t trail) { return (lead & 0x7F) << 7 | (trail & 0x7F); }

// For every two-byte unit: the Hangul syllable it shows (its own code, or a Hanja's
// reading, as the page draws it; 0 for anything else) and that syllable's initial; the
// initial a jamo code stands for; whether a syllable reads any Hanja.
struct FoldTables {
  uint16_t shown[kUnitCodes];
  uint8_t initial[kUnitCodes];
  uint8_t jamo_initial[kUnitCodes];
  bool reads_hanja[kUnitCodes];
  bool made;
};
// Being static it starts zeroed, so reads_hanja is false until a reading sets it and made is false
// until the tables are filled.
FoldTables fold;

bool is_syllable_code(uint8_t lead, uint8_t trail) {
  return lead >= kSyllableFirstLead && lead <= kSyllableLastLead && trail >= kKsFirstTrail && trail <= kKsLastTrail;
}

// Unicode orders syllables by initial, then by 21 vowels and 28 finals (no final included), so
// dividing gives the initial: 0xB098 - 0xAC00 = 1176, and 1176 / 588 = 2, the index of 0x3134 in
// kInitialJamo.
uint8_t initial_of(char32_t syllable) {
  if (syllable < kFirstSyllable || syllable > kLastSyllable) return kNoInitial;
  return static_cast<uint8_t>((syllable - kFirstSyllable) / kSyllablesPerInitial);
}

// The position in kInitialJamo is the index that initial_of computes, so a typed jamo and a
// syllable's initial can be compared directly.
uint8_t jamo_initial_of(char32_t jamo) {
  const auto* found = std::find(std::begin(kInitialJamo), std::end(kInitialJamo), jamo);
  return found == std::end(kInitialJamo) ? kNoInitial : static_cast<uint8_t>(found - std::begin(kInitialJamo));
}

void make_fold_tables() {
  if (fold.made) return;
  const iconv_t decoder = iconv_open("UTF-32LE", "EUC-KR");
  uint8_t syllable_initial[kUnitCodes];
  std::fill(std::begin(syllable_initial), std::end(syllable_initial), kNoInitial);
  std::fill(std::begin(fold.jamo_initial), std::end(fold.jamo_initial), kNoInitial);
  // The first pass must finish before the second starts: a Hanja's initial is looked up under the
  // code of its reading, which may lie anywhere in the table.
  for (int lead = kHighByte; lead <= 0xFF; ++lead) {
    for (int trail = kHighByte; trail <= 0xFF; ++trail) {
      const auto l = static_cast<uint8_t>(lead);
      const auto t = static_cast<uint8_t>(trail);
      const bool decodable = decoder != reinterpret_cast<iconv_t>(-1) && t >= kKsFirstTrail && t <= kKsLastTrail;
      // Character 0 is neither a syllable nor a jamo, so codes outside the trail range, or all
      // codes when iconv_open fails, keep kNoInitial.
      const char32_t character = decodable ? ks_code_character(decoder, l, t) : 0;
      if (is_syllable_code(l, t)) syllable_initial[unit_index(l, t)] = initial_of(character);
      fold.jamo_initial[unit_index(l, t)] = jamo_initial_of(character);
    }
  }
  if (decoder != reinterpret_cast<iconv_t>(-1)) iconv_close(decoder);
  for (int lead = kHighByte; lead <= 0xFF; ++lead) {
    for (int trail = kHighByte; trail <= 0xFF; ++trail) {
      const auto l = static_cast<uint8_t>(lead);
      const auto t = static_cast<uint8_t>(trail);
      const int16_t hanja = hanja_index(l, t);
      // A Hanja is entered under its reading and a syllable under its own code, so a single
      // comparison with shown covers both.
      const uint16_t shown = hanja >= 0 ? hanja_reading(hanja) : is_syllable_code(l, t) ? (l << 8 | t) : 0;
      fold.shown[unit_index(l, t)] = shown;
      if (hanja >= 0 && shown != 0) fold.reads_hanja[unit_index(static_cast<uint8_t>(shown >> 8), static_cast<uint8_t>(shown))] = true;
      fold.initial[unit_index(l, t)] =
          shown == 0 ? kNoInitial : syllable_initial[unit_index(static_cast<uint8_t>(shown >> 8), static_cast<uint8_t>(shown))];
    }
  }
  fold.made = true;
}

bool is_upper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(uint8_t c) { return c >= 'a' && c <= 'z'; }
constexpr uint8_t kCaseBit = 0x20;

// Both bytes must be high unless they equal the unit's own. A syllable unit takes text that is
// shown as that syllable; an initial unit takes text whose shown syllable begins with that
// consonant.
bool unit_matches(const QueryUnit& unit, uint8_t lead, uint8_t trail) {
  if (lead == unit.first && trail == unit.second) return true;
  const int index = unit_index(lead, trail);
  return (unit.syllable != 0 && fold.shown[index] == unit.syllable) ||
         (unit.initial != kNoInitial && fold.initial[index] == unit.initial);
}

// The bytes that can lie at each byte of a unit: one set for a one-byte unit, a lead
// and a trail set for a two-byte one.
void unit_byte_sets(const QueryUnit& unit, ByteSet* sets) {
  if (unit.size == 1) {
    sets[0][unit.first] = true;
    sets[0][unit.second] = true;
    return;
  }
  // Lead and trail are collected apart, so the sets also allow pairs that do not match: from
  // 0xB0A1 and 0xCAFE they would let 0xB0FE through. query_matches_at sorts those out.
  for (int lead = kHighByte; lead <= 0xFF; ++lead) {
    for (int trail = kHighByte; trail <= 0xFF; ++trail) {
      if (!unit_matches(unit, static_cast<uint8_t>(lead), static_cast<uint8_t>(trail))) continue;
      sets[0][lead] = true;
      sets[1][trail] = true;
    }
  }
}

int set_size(const ByteSet& set) { return static_cast<int>(std::count(set, set + 256, true)); }

}  // namespace

// The set as at most kFilterRanges ranges, the closest ones merged (a superset).
ByteFilter byte_filter_of(const ByteSet& set, int16_t offset) {
  struct Range {
    int low, high;
  };
  Range ranges[256];
  int count = 0;
  for (int b = 0; b < 256; ++b) {
    if (!set[b]) continue;
    if (count > 0 && ranges[count - 1].high == b - 1) {
      ranges[count - 1].high = b;
    } else {
      ranges[count++] = Range{b, b};
    }
  }
  // Each round joins the two neighbours with the smallest gap, the earlier pair on a tie. For
  // 0x41, 0x61, 0xB0 and 0xC8 the gaps are 0x20, 0x4F and 0x18, so the last two become 0xB0 to
  // 0xC8 and three ranges remain. Merging only ever adds bytes, so no match is lost.
  while (count > kFilterRanges) {
    int closest = 0;
    for (int i = 1; i + 1 < count; ++i) {
      if (ranges[i + 1].low - ranges[i].high < ranges[closest + 1].low - ranges[closest].high) closest = i;
    }
    ranges[closest].high = ranges[closest + 1].high;
    std::copy(ranges + closest + 2, ranges + count, ranges + closest + 1);
    --count;
  }
  ByteFilter filter{offset, static_cast<int16_t>(count), {}, {}};
  for (int i = 0; i < count; ++i) {
    filter.low[i] = static_cast<uint8_t>(ranges[i].low);
    filter.high[i] = static_cast<uint8_t>(ranges[i].high);
  }
  return filter;
}

namespace {

// The two offsets whose byte sets are smallest, for the scan to test first.
void choose_filters(Query* query) {
  // 128 sets of 256 bytes take 32 KB, kept off the stack. All calls share them, so two queries
  // must not be compiled at the same time.
  static ByteSet sets[kQueryMaxBytes];
  std::memset(sets, 0, sizeof sets);
  int16_t offset = 0;
  for (int16_t u = 0; u < query->unit_count; ++u) {
    unit_byte_sets(query->units[u], sets + offset);
    offset = static_cast<int16_t>(offset + query->units[u].size);
  }
  // Starting from the first and last byte settles ties: for "1234" every set has one value, and
  // offsets 0 and 3 are kept.
  int16_t best[2] = {0, static_cast<int16_t>(query->length - 1)};
  for (int16_t i = 0; i < query->length; ++i) {
    if (set_size(sets[i]) < set_size(sets[best[0]])) best[0] = i;
  }
  // When the smallest set is the last byte's, both entries are equal and the first other offset
  // replaces the second. A one-byte query has no other offset and tests the same one twice.
  for (int16_t i = 0; i < query->length; ++i) {
    if (i != best[0] && (best[1] == best[0] || set_size(sets[i]) < set_size(sets[best[1]]))) best[1] = i;
  }
  for (int f = 0; f < 2; ++f) query->filters[f] = byte_filter_of(sets[best[f]], best[f]);
}

QueryUnit compile_unit(const uint8_t* unit, int16_t size, bool fold_case) {
  if (size == 1) {
    const uint8_t c = unit[0];
    // Clearing the case bit turns 'a' (0x61) into 'A' (0x41). Other bytes, and letters of a query
    // that does not fold, are stored twice, so matching can compare with first and second without
    // asking which case applies.
    const uint8_t other = fold_case && is_lower(c) ? static_cast<uint8_t>(c & ~kCaseBit) : c;
    return QueryUnit{1, c, other, kNoInitial, 0};
  }
  const uint8_t lead = unit[0];
  const uint8_t trail = unit[1];
  const auto code = static_cast<uint16_t>(lead << 8 | trail);
  // Only a syllable that reads some Hanja matches more than itself.
  const bool read_by_hanja = is_syllable_code(lead, trail) && fold.reads_hanja[unit_index(lead, trail)];
  return QueryUnit{2, lead, trail, fold.jamo_initial[unit_index(lead, trail)], read_by_hanja ? code : uint16_t{0}};
}

}  // namespace

// A false return leaves *query untouched. The tables are made before the units, because
// compile_unit reads them.
bool query_compile(const uint8_t* text, int16_t length, Query* query) {
  if (length <= 0 || length > kQueryMaxBytes) return false;
  make_fold_tables();
  // One upper-case letter turns case folding off for the whole query: "ab" also finds "AB", while
  // "Ab" finds only "Ab".
  const bool fold_case = std::none_of(text, text + length, is_upper);
  const bool has_break = std::any_of(text, text + length, is_line_break_byte);
  query->unit_count = 0;
  for (int16_t i = 0; i < length;) {
    // A high byte pairs with the next one only when that is high too; otherwise it is a unit of
    // its own. 0xB0 0xA1 0x41 gives units of sizes 2 and 1.
    const int16_t size = text[i] >= kHighByte && i + 1 < length && text[i + 1] >= kHighByte ? 2 : 1;
    query->units[query->unit_count++] = compile_unit(text + i, size, fold_case);
    i = static_cast<int16_t>(i + size);
  }
  // Length 0 is what query_scan tests to return at once. The filters are then left unset, and
  // choose_filters must not run because it takes length - 1 as an offset.
  query->length = has_break ? 0 : length;
  if (query->length > 0) choose_filters(query);
  return true;
}

bool query_folds(const Query* query) {
  return std::any_of(query->units, query->units + query->unit_count, [](const QueryUnit& unit) {
    return (unit.size == 1 && unit.first != unit.second) || unit.initial != kNoInitial || unit.syllable != 0;
  });
}

// s must not lie before cursor->aligned, so calls go forward through the text. With four high
// bytes from aligned 0, s = 1 is at an odd distance and is refused, and the cursor moves to 2,
// where the next pair begins. Moving it also spares later calls from walking the same run again.
bool scan_is_unit_start(const uint8_t* text, int32_t s, ScanCursor* cursor) {
  // Bytes below 0x80 stand alone, so the byte after one starts a unit; in a run of
  // high bytes, pairs go from the run's start.
  int32_t run = s;
  while (run > cursor->aligned && text[run - 1] >= kHighByte) --run;
  const bool start = (s - run) % 2 == 0;
  cursor->aligned = start ? s : s + 1;
  return start;
}

int32_t scan_unit_start_from(const uint8_t* text, int32_t s, ScanCursor* cursor) {
  return scan_is_unit_start(text, s, cursor) ? s : s + 1;
}

// The high-byte test comes before unit_matches because its table index ignores the top bits.
bool query_unit_accepts(const QueryUnit& unit, const uint8_t* form, int16_t size) {
  if (size != unit.size) return false;
  if (size == 1) return form[0] == unit.first || form[0] == unit.second;
  return form[0] >= kHighByte && form[1] >= kHighByte && unit_matches(unit, form[0], form[1]);
}

// Reads the units one after another and stops at the first that fails. It does not check that text
// is a unit start; query_scan does that afterwards, for the few places that match.
bool query_matches_at(const Query* query, const uint8_t* text) {
  const uint8_t* p = text;
  for (int16_t u = 0; u < query->unit_count; ++u) {
    const QueryUnit& unit = query->units[u];
    if (unit.size == 1) {
      if (p[0] != unit.first && p[0] != unit.second) return false;
    } else if (p[0] < kHighByte || p[1] < kHighByte || !unit_matches(unit, p[0], p[1])) {
      return false;
    }
    p += unit.size;
  }
  return true;
}

#if defined(__x86_64__)
namespace {

// The filters' ranges padded to kFilterRanges by repeating the first, so that the
// loops below test a fixed number.
ByteFilter padded(const ByteFilter& filter) {
  // Repeating a range does not change the result, as the ranges are joined with OR.
  ByteFilter full = filter;
  for (int r = filter.range_count; r < kFilterRanges; ++r) {
    full.low[r] = filter.low[0];
    full.high[r] = filter.high[0];
  }
  return full;
}


template <typename Vector, typename Ops, int kCount>
int32_t next_candidates(const ByteFilter* given, const uint8_t* text, int32_t i, int32_t end, uint32_t* mask) {
  ByteFilter filters[kCount];
  Vector low[kCount][kFilterRanges];
  Vector width[kCount][kFilterRanges];
  for (int f = 0; f < kCount; ++f) {
    filters[f] = padded(given[f]);
    for (int r = 0; r < kFilterRanges; ++r) {
      low[f][r] = Ops::splat(filters[f].low[r]);
      width[f][r] = Ops::splat(static_cast<uint8_t>(filters[f].high[r] - filters[f].low[r]));
    }
  }
  // Loading at the filter's offset puts the byte that belongs to candidate start k into lane k, so
  // the results of different filters can be ANDed lane by lane.
  auto in = [&](int f, const uint8_t* bytes) {
    const Vector v = Ops::load(bytes + filters[f].offset);
    Vector hit = Ops::in_range(v, low[f][0], width[f][0]);
    for (int r = 1; r < kFilterRanges; ++r) hit = Ops::either(hit, Ops::in_range(v, low[f][r], width[f][r]));
    return hit;
  };
  auto in_all = [&](const uint8_t* bytes) {
    Vector hit = in(0, bytes);
    for (int f = 1; f < kCount; ++f) hit = Ops::both(hit, in(f, bytes));
    return hit;
  };
  // Groups are counted from the given i, and a group is tested whole even when end falls inside
  // it. The mask can therefore hold starts at or past end, which the caller must drop, and the
  // text needs readable padding.
  for (; i < end; i += kCandidateGroup) {
    *mask = Ops::group_mask(text + i, in_all);
    if (*mask != 0) return i;
  }
  return i;
}

struct Sse2 {
  static __m128i splat(uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
  static __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  // (v - low) saturated past width is zero inside the range.
  static __m128i in_range(__m128i v, __m128i low, __m128i width) {
    // The subtraction wraps, so bytes below low become large. With low 0x41 and width 0x19, 0x5A
    // gives 0x19 and then 0, a hit; 0x40 gives 0xFF and then 0xE6, a miss.
    return _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(v, low), width), _mm_setzero_si128());
  }
  static __m128i either(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
  static __m128i both(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
  template <typename In>
  static uint32_t group_mask(const uint8_t* p, In&& in_all) {
    // Each half yields 16 bits; as unsigned values, the second can be shifted into bits 16 to 31
    // without overflowing a signed int.
    const auto half = [&](const uint8_t* q) { return static_cast<uint32_t>(_mm_movemask_epi8(in_all(q))); };
    return half(p) | half(p + 16) << 16;
  }
};

template <int kCount>
int32_t sse2_next_candidates(const ByteFilter* filters, const uint8_t* text, int32_t i, int32_t end, uint32_t* mask) {
  return next_candidates<__m128i, Sse2, kCount>(filters, text, i, end, mask);
}

}  // namespace

int32_t byte_filters_next_candidates(const ByteFilter* filters, int count, const uint8_t* text, int32_t i, int32_t end,
                                     uint32_t* mask) {
  // The count becomes a template argument, which fixes the loop lengths at compile time. Anything
  // but 1 or 2 reads three filters, so count must stay within 1 to kMostByteFilters.
  switch (count) {
    case 1: return sse2_next_candidates<1>(filters, text, i, end, mask);
    case 2: return sse2_next_candidates<2>(filters, text, i, end, mask);
    default: return sse2_next_candidates<kMostByteFilters>(filters, text, i, end, mask);
  }
}
#else
namespace {

bool in_filter(const ByteFilter& filter, uint8_t byte) {
  for (int r = 0; r < filter.range_count; ++r) {
    if (byte >= filter.low[r] && byte <= filter.high[r]) return true;
  }
  return false;
}

bool in_filters(const ByteFilter* filters, int count, const uint8_t* s) {
  for (int f = 0; f < count; ++f) {
    if (!in_filter(filters[f], s[filters[f].offset])) return false;
  }
  return true;
}

}  // namespace

int32_t byte_filters_next_candidates(const ByteFilter* filters, int count, const uint8_t* text, int32_t i, int32_t end,
                                     uint32_t* mask) {
  // Gives the same groups and mask layout as the SSE2 loop, including bits past end, so callers
  // need not know which one runs.
  for (; i < end; i += kCandidateGroup) {
    *mask = 0;
    for (int k = 0; k < kCandidateGroup; ++k) {
      if (in_filters(filters, count, text + i + k)) *mask |= 1u << k;
    }
    if (*mask != 0) return i;
  }
  return i;
}
#endif

int32_t query_next_candidates(const Query* query, const uint8_t* text, int32_t i, int32_t end, uint32_t* mask) {
  // The 2 is the number of filters choose_filters sets; the query must have a length above 0 for
  // them to be filled.
  return byte_filters_next_candidates(query->filters, 2, text, i, end, mask);
}
