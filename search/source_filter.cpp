#include "search/source_filter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "document/document.h"
#include "support/wide_placeholder.h"

namespace {

constexpr uint8_t kHighByte = 0x80;
constexpr uint8_t kUnknownNarrow = '?';
constexpr uint32_t kTwoByteFormsFrom = 0x80;
constexpr uint32_t kThreeByteFormsFrom = 0x800;
constexpr uint8_t kContinuationMask = 0xC0;
constexpr uint8_t kContinuation = 0x80;
constexpr uint8_t kContinuationBits = 0x3F;
constexpr uint8_t kTwoByteLeadMask = 0xE0;
constexpr uint8_t kTwoByteLead = 0xC0;
constexpr uint8_t kThreeByteLeadMask = 0xF0;
constexpr uint8_t kThreeByteLead = 0xE0;
constexpr int kBitsPerContinuation = 6;
// A filter more is tested while a place passes those tested this often or more.
constexpr double kEnoughSelective = 1e-4;

// What a unit accepts in the source. Fixed: characters whose forms have one length.
// Varied: forms of more than one length (a space is also the no-break space). Any: a
// '?' or a placeholder, which also stand for bytes that do not decode and characters
// past U+FFFF. None: no character at all.
enum class FormKind : uint8_t { kFixed, kVaried, kAny, kNone };

struct UnitForms {
  FormKind kind;
  int16_t width;
  ByteSet bytes[kLongestForm];  // the values at each byte of the forms
  ByteSet ends[2];              // the first and the last bytes of its forms, of any kind
};
constexpr int kFirstByte = 0;
constexpr int kLastByte = 1;

UnitForms forms[kQueryMaxBytes];

int16_t form_length(uint32_t c) { return c < kTwoByteFormsFrom ? 1 : c < kThreeByteFormsFrom ? 2 : 3; }

// The UTF-8 form of a character below U+10000.
void form_of(uint32_t c, uint8_t* bytes) {
  switch (form_length(c)) {
    case 1:
      bytes[0] = static_cast<uint8_t>(c);
      return;
    case 2:
      bytes[0] = static_cast<uint8_t>(kTwoByteLead | c >> kBitsPerContinuation);
      bytes[1] = static_cast<uint8_t>(kContinuation | (c & kContinuationBits));
      return;
    default:
      bytes[0] = static_cast<uint8_t>(kThreeByteLead | c >> 2 * kBitsPerContinuation);
      bytes[1] = static_cast<uint8_t>(kContinuation | (c >> kBitsPerContinuation & kContinuationBits));
      bytes[2] = static_cast<uint8_t>(kContinuation | (c & kContinuationBits));
  }
}

bool is_continuation(uint8_t byte) { return (byte & kContinuationMask) == kContinuation; }

// The character whose form of width bytes lies at p, or kFormPatterns when the bytes
// are no such form. Only a filter: what the text says is iconv's to tell.
uint32_t pattern_at(const uint8_t* p, uint8_t width) {
  switch (width) {
    case 1:
      return p[0] < kHighByte ? p[0] : kFormPatterns;
    case 2:
      if ((p[0] & kTwoByteLeadMask) != kTwoByteLead || !is_continuation(p[1])) return kFormPatterns;
      return (p[0] & ~kTwoByteLeadMask) << kBitsPerContinuation | (p[1] & kContinuationBits);
    default:
      if ((p[0] & kThreeByteLeadMask) != kThreeByteLead || !is_continuation(p[1]) || !is_continuation(p[2])) {
        return kFormPatterns;
      }
      return (p[0] & ~kThreeByteLeadMask) << 2 * kBitsPerContinuation | (p[1] & kContinuationBits) << kBitsPerContinuation |
             (p[2] & kContinuationBits);
  }
}

// Whether a run of units of the given widths lies at s of bytes, accepts(u, c) telling
// whether its unit u takes the character of pattern c, and the bytes beside it can end
// and begin the units beside it (the one before is not looked at when s is the first
// byte).
template <typename Accepts>
bool run_lies_at(int16_t units, const uint8_t* widths, const ByteSet& before, const ByteSet& after, const uint8_t* bytes,
                 int32_t s, Accepts&& accepts) {
  const uint8_t* p = bytes + s;
  if (s > 0 && !before[p[-1]]) return false;
  for (int16_t u = 0; u < units; ++u) {
    const uint32_t c = pattern_at(p, widths[u]);
    if (c == kFormPatterns || !accepts(u, c)) return false;
    p += widths[u];
  }
  return after[*p];
}

bool accepts_character(const QueryUnit& unit, uint32_t c) {
  uint8_t text[2];
  const int16_t size = document_ks_form(c, text);
  return query_unit_accepts(unit, text, size);
}

bool accepts_any(const QueryUnit& unit) {
  const uint8_t unknown[] = {kUnknownNarrow};
  const uint8_t placeholder[] = {kWidePlaceholderLead, kWidePlaceholderTrail};
  // A high byte alone in the query is no character of a converted text's.
  return (unit.size == 1 && unit.first >= kHighByte) || query_unit_accepts(unit, unknown, 1) ||
         query_unit_accepts(unit, placeholder, 2);
}

// Every unit's forms, from every character below U+10000 as a converted document
// reads it.
void find_forms(const Query* query) {
  uint8_t widths[kQueryMaxBytes] = {};
  for (int16_t u = 0; u < query->unit_count; ++u) {
    forms[u].kind = accepts_any(query->units[u]) ? FormKind::kAny : FormKind::kNone;
    std::memset(forms[u].bytes, 0, sizeof forms[u].bytes);
    std::memset(forms[u].ends, 0, sizeof forms[u].ends);
    // Bytes that do not decode, and characters past U+FFFF, are all high bytes.
    if (forms[u].kind == FormKind::kAny) {
      for (auto& end : forms[u].ends) std::fill(end + kHighByte, end + 256, true);
    }
  }
  for (uint32_t c = 0; c < kFormPatterns; ++c) {
    uint8_t text[2];
    const int16_t size = document_ks_form(c, text);
    uint8_t form[kLongestForm];
    form_of(c, form);
    const int16_t length = form_length(c);
    for (int16_t u = 0; u < query->unit_count; ++u) {
      if (!query_unit_accepts(query->units[u], text, size)) continue;
      forms[u].ends[kFirstByte][form[0]] = true;
      forms[u].ends[kLastByte][form[length - 1]] = true;
      if (forms[u].kind == FormKind::kAny) continue;
      widths[u] = static_cast<uint8_t>(widths[u] | 1 << length);
      for (int16_t b = 0; b < length; ++b) forms[u].bytes[b][form[b]] = true;
    }
  }
  for (int16_t u = 0; u < query->unit_count; ++u) {
    if (forms[u].kind == FormKind::kAny || widths[u] == 0) continue;
    const bool one_length = (widths[u] & (widths[u] - 1)) == 0;
    forms[u].kind = one_length ? FormKind::kFixed : FormKind::kVaried;
    forms[u].width = static_cast<int16_t>(__builtin_ctz(widths[u]));
  }
}

// The share of the sample's bytes that a filter passes; every value counts as seen
// once more, so that none is taken for impossible.
struct ByteShares {
  double of[256];
};

ByteShares shares_in(const uint8_t* sample, int32_t length) {
  int32_t counts[256] = {};
  for (int32_t i = 0; i < length; ++i) ++counts[sample[i]];
  ByteShares shares{};
  for (int b = 0; b < 256; ++b) shares.of[b] = (counts[b] + 1.0) / (length + 256.0);
  return shares;
}

double share_passed(const ByteFilter& filter, const ByteShares& shares) {
  double share = 0;
  for (int r = 0; r < filter.range_count; ++r) {
    for (int b = filter.low[r]; b <= filter.high[r]; ++b) share += shares.of[b];
  }
  return share;
}

// A run of units from `first` and the offsets tested for it, with the share of places
// expected to pass them all and what they cost in the sample: every place that passes
// the filters, and many times more every one where the run and the bytes beside it
// lie, which is read and matched. (Letters of words come together, so the sample says
// more than the shares of single bytes.)
constexpr int32_t kRunCost = 64;

struct RunChoice {
  int16_t first;
  int16_t units;
  int16_t bytes;
  int16_t filter_count;
  ByteFilter filters[kMostByteFilters];
  uint8_t widths[kRunUnits];
  double passed;
  int64_t cost_in_sample;
};

bool better(const RunChoice& a, const RunChoice& b) {
  return a.cost_in_sample != b.cost_in_sample ? a.cost_in_sample < b.cost_in_sample : a.passed < b.passed;
}

ByteSet every_byte;

// The bytes the unit before a run can end with, and the unit after it begin with.
const ByteSet& ending_before(int16_t first) { return first > 0 ? forms[first - 1].ends[kLastByte] : every_byte; }
const ByteSet& beginning_after(int16_t after, int16_t unit_count) {
  return after < unit_count ? forms[after].ends[kFirstByte] : every_byte;
}

// Calls found(s) for every place s in [begin, end) of bytes that passes the filters, in
// order, while it returns true.
template <typename Found>
void each_place_passing(const ByteFilter* filters, int16_t count, const uint8_t* bytes, int32_t begin, int32_t end,
                        Found&& found) {
  for (int32_t i = begin; i < end; i += kCandidateGroup) {
    uint32_t mask = 0;
    i = byte_filters_next_candidates(filters, count, bytes, i, end, &mask);
    for (; mask != 0; mask &= mask - 1) {
      const int32_t s = i + __builtin_ctz(mask);
      if (s >= end || !found(s)) return;
    }
  }
}

int64_t cost_in_sample(const Query* query, const RunChoice& choice, const uint8_t* sample, int32_t length) {
  const auto accepts = [&](int16_t u, uint32_t c) { return accepts_character(query->units[choice.first + u], c); };
  const ByteSet& before = ending_before(choice.first);
  const ByteSet& after = beginning_after(static_cast<int16_t>(choice.first + choice.units), query->unit_count);
  int64_t cost = 0;
  each_place_passing(choice.filters, choice.filter_count, sample, 0, length - choice.bytes + 1, [&](int32_t s) {
    cost += run_lies_at(choice.units, choice.widths, before, after, sample, s, accepts) ? 1 + kRunCost : 1;
    return true;
  });
  return cost;
}

RunChoice choose_offsets(int16_t first, int16_t units, const ByteShares& shares) {
  constexpr int kMostOffsets = kRunUnits * kLongestForm;
  ByteFilter candidates[kMostOffsets];
  double passed[kMostOffsets];
  int count = 0;
  int16_t offset = 0;
  for (int16_t u = first; u < first + units; ++u) {
    for (int16_t b = 0; b < forms[u].width; ++b, ++offset) {
      candidates[count] = byte_filter_of(forms[u].bytes[b], offset);
      passed[count] = share_passed(candidates[count], shares);
      ++count;
    }
  }
  RunChoice choice{first, units, offset, 0, {}, {}, 1.0, 0};
  for (int16_t u = 0; u < units; ++u) choice.widths[u] = static_cast<uint8_t>(forms[first + u].width);
  // The most selective offsets, while the run is not yet selective enough.
  while (choice.filter_count < kMostByteFilters && choice.filter_count < count && choice.passed > kEnoughSelective) {
    const int best = static_cast<int>(std::min_element(passed, passed + count) - passed);
    choice.filters[choice.filter_count++] = candidates[best];
    choice.passed *= passed[best];
    passed[best] = 2.0;  // taken
  }
  return choice;
}

void set_accepted(const QueryUnit& unit, uint64_t* accepted) {
  std::memset(accepted, 0, kFormPatterns / kPatternWord * sizeof(uint64_t));
  for (uint32_t c = 0; c < kFormPatterns; ++c) {
    if (accepts_character(unit, c)) accepted[c / kPatternWord] |= uint64_t{1} << c % kPatternWord;
  }
}

bool run_at(const SourceFilter* filter, const uint8_t* bytes, int32_t s) {
  return run_lies_at(filter->run_units, filter->widths, filter->before, filter->after, bytes, s, [&](int16_t u, uint32_t c) {
    return (filter->accepted[u][c / kPatternWord] >> c % kPatternWord & 1) != 0;
  });
}

}  // namespace

void source_filter_compile(const Query* query, const uint8_t* sample, int32_t length, SourceFilter* filter) {
  std::fill(every_byte, every_byte + 256, true);
  filter->usable = true;
  filter->never = query->length == 0;
  if (filter->never) return;
  find_forms(query);
  const ByteShares shares = shares_in(sample, length);
  RunChoice best{0, 0, 0, 0, {}, {}, 2.0, INT64_MAX};
  for (int16_t first = 0; first < query->unit_count; ++first) {
    if (forms[first].kind == FormKind::kNone) filter->never = true;
    int16_t units = 0;
    while (units < kRunUnits && first + units < query->unit_count && forms[first + units].kind == FormKind::kFixed) ++units;
    if (units == 0) continue;
    RunChoice choice = choose_offsets(first, units, shares);
    choice.cost_in_sample = cost_in_sample(query, choice, sample, length);
    if (better(choice, best)) best = choice;
  }
  if (filter->never) return;
  filter->usable = best.units > 0;
  if (!filter->usable) return;
  int32_t text_before = 0;
  for (int16_t u = 0; u < best.first; ++u) text_before += query->units[u].size;
  filter->reach_before = kMostSourceBytesPerTextByte * text_before;
  filter->run_units = best.units;
  filter->run_bytes = best.bytes;
  filter->filter_count = best.filter_count;
  std::copy(best.filters, best.filters + best.filter_count, filter->filters);
  std::copy(best.widths, best.widths + best.units, filter->widths);
  for (int16_t u = 0; u < best.units; ++u) set_accepted(query->units[best.first + u], filter->accepted[u]);
  std::memcpy(filter->before, ending_before(best.first), sizeof filter->before);
  std::memcpy(filter->after, beginning_after(static_cast<int16_t>(best.first + best.units), query->unit_count), sizeof filter->after);
}

int32_t source_filter_next(const SourceFilter* filter, const uint8_t* bytes, int32_t length, int32_t begin, int32_t end) {
  if (filter->never) return -1;
  int32_t found = -1;
  each_place_passing(filter->filters, filter->filter_count, bytes, begin, std::min(end, length - filter->run_bytes + 1),
                     [&](int32_t s) {
                       if (run_at(filter, bytes, s)) found = s;
                       return found < 0;
                     });
  return found;
}
