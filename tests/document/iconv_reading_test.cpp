// A transcoded document reads any bytes as iconv decodes them: random mixes of text,
// long ASCII runs and broken sequences, read through windows forward, backward and at
// looked-up places in any order, against a reading made one character at a time with
// a decoder of its own.
#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "document/document.h"
#include "korean_text.h"
#include "opened_document.h"
#include "support/wide_placeholder.h"

namespace {

constexpr uint32_t kReplacementCharacter = 0xFFFD;
constexpr int kLongestForm = 4;

// The KS C 5601 text of a source with the place and what document_window_characters
// tells of every byte.
struct IconvReading {
  std::string bytes;
  std::vector<TextPlace> places;
  std::vector<uint32_t> characters;
};

int unit_of(SourceEncoding encoding) {
  return encoding == SourceEncoding::kUtf16Le || encoding == SourceEncoding::kUtf16Be ? 2 : 1;
}

// The one character the bytes decode to whole, or -1.
int64_t one_character(iconv_t decoder, const std::string& bytes) {
  iconv(decoder, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  uint32_t made[2] = {};
  char* out = reinterpret_cast<char*>(made);
  std::size_t out_left = sizeof made;
  const bool whole = iconv(decoder, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1) && in_left == 0;
  return whole && out_left == sizeof made - sizeof made[0] ? int64_t{made[0]} : -1;
}

// At every offset, the shortest run of whole code units that UTF-32's decoder takes as
// one character, else one '?' for each byte of a unit.
IconvReading iconv_reading(const std::string& source, SourceEncoding encoding) {
  const iconv_t decoder = iconv_open("UTF-32LE", iconv_name(encoding));
  EXPECT_NE(decoder, reinterpret_cast<iconv_t>(-1));
  IconvReading reading;
  const int unit = unit_of(encoding);
  const auto size = static_cast<int32_t>(source.size());
  for (int32_t at = 0; at < size;) {
    int64_t c = -1;
    int32_t length = unit;
    for (; length <= kLongestForm && at + length <= size && c < 0; length += c < 0 ? unit : 0) {
      c = one_character(decoder, source.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(length)));
    }
    if (c < 0) {
      for (int32_t i = 0; i < std::min(unit, size - at); ++i) {
        reading.bytes += '?';
        reading.places.push_back(TextPlace{at, static_cast<int16_t>(i)});
        reading.characters.push_back(kReplacementCharacter);
      }
      at += unit;
      continue;
    }
    uint8_t form[2];
    const int16_t made = document_ks_form(static_cast<uint32_t>(c), form);
    const bool placeholder = made == 2 && form[0] == kWidePlaceholderLead && form[1] == kWidePlaceholderTrail;
    const bool unknown_narrow = made == 1 && form[0] == '?' && c != '?';
    for (int16_t i = 0; i < made; ++i) {
      reading.bytes += static_cast<char>(form[i]);
      reading.places.push_back(TextPlace{at, i});
      reading.characters.push_back(placeholder || unknown_narrow ? static_cast<uint32_t>(c) : 0);
    }
    at += length;
  }
  iconv_close(decoder);
  return reading;
}

int pick(std::mt19937& rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

// Characters of every kind the reading tells apart, and byte sequences that break the
// encoding's forms (a CP949 lead before an ASCII run may pair with its first letter).
std::vector<std::string> pieces_of(SourceEncoding encoding) {
  const char* const characters[] = {"\xED\x95\x9C", "\xEA\xB8\x80", "\xEB\xB0\xA9", "\xE6\xBC\xA2", "\xC2\xB1",
                                    "\xF0\x9F\x98\x80", "\xE4\xB8\x82", "\xC3\xA9", "\xC2\x85", "\xC2\xA0",
                                    "\xEF\xBC\xA1", "\xE2\x82\xA9", "\xEA\xB0\x82", "?", "\r\n", "\n"};
  std::vector<std::string> pieces;
  for (const char* utf8 : characters) {
    std::string bytes;
    if (convert(utf8, iconv_name(encoding), &bytes)) pieces.push_back(bytes);
  }
  switch (encoding) {
    case SourceEncoding::kUtf8:
      for (const char* broken : {"\x80", "\xBF", "\xFF", "\xC3", "\xE3\x81", "\xC0\xAF", "\xE0\x80\x80", "\xED\xA0\x80",
                                 "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF8\x88\x80\x80\x80", "\xFC\x84\x80\x80\x80\x80"}) {
        pieces.push_back(broken);
      }
      break;
    case SourceEncoding::kCp949:
      for (const char* broken : {"\x80", "\xFF", "\x81", "\xC9", "\xA1", "\xFE"}) pieces.push_back(broken);
      break;
    case SourceEncoding::kUtf16Le:
      pieces.push_back(std::string("\x00\xD8", 2));
      pieces.push_back(std::string("\x00\xDC", 2));
      break;
    case SourceEncoding::kUtf16Be:
      pieces.push_back(std::string("\xD8\x00", 2));
      pieces.push_back(std::string("\xDC\x00", 2));
      break;
    case SourceEncoding::kEucKr:
      break;
  }
  return pieces;
}

// ASCII in runs from a letter to a few hundred bytes, written in the encoding.
std::string ascii_run(std::mt19937& rng, SourceEncoding encoding) {
  const int length = rng() % 4 == 0 ? pick(rng, 64, 600) : pick(rng, 1, 40);
  std::string run;
  for (int i = 0; i < length; ++i) run += rng() % 30 == 0 ? '\n' : static_cast<char>(pick(rng, 0x20, 0x7E));
  std::string bytes;
  EXPECT_TRUE(convert(run, iconv_name(encoding), &bytes));
  return bytes;
}

std::string random_source(std::mt19937& rng, SourceEncoding encoding, const std::vector<std::string>& pieces) {
  std::string source;
  convert("a", iconv_name(encoding), &source);  // no byte-order mark at the start
  const int size = pick(rng, 2000, 14000);
  while (static_cast<int>(source.size()) < size) {
    source += rng() % 3 == 0 ? ascii_run(rng, encoding) : pieces[rng() % pieces.size()];
  }
  if (unit_of(encoding) == 2 && rng() % 4 == 0) source += 'x';  // a unit cut at the end
  return source;
}

bool same_place(TextPlace a, TextPlace b) { return a.source == b.source && a.skip == b.skip; }

// The window read last is the reading's bytes [first, first + length), byte for byte
// with their places and characters.
void expect_window_is(const IconvReading& reading, int32_t first, const uint8_t* window, int16_t length) {
  const int32_t wanted = std::min<int32_t>(kTextWindowSize, static_cast<int32_t>(reading.bytes.size()) - first);
  ASSERT_EQ(length, wanted) << "from byte " << first;
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(window), static_cast<std::size_t>(length)),
            reading.bytes.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(length)));
  const uint32_t* characters = document_window_characters();
  for (int16_t i = 0; i < length; ++i) {
    const TextPlace expected = reading.places[static_cast<std::size_t>(first + i)];
    const TextPlace place = document_window_place(i);
    // The text's start is shown as 0.
    ASSERT_TRUE(same_place(place, expected) || (first + i == 0 && same_place(place, TextPlace{0, 0})))
        << "byte " << first + i << ": " << place.source << "/" << place.skip;
    ASSERT_EQ(characters[i], reading.characters[static_cast<std::size_t>(first + i)]) << "byte " << first + i;
  }
}

int32_t index_of(const IconvReading& reading, TextPlace place) {
  const auto found = std::find_if(reading.places.begin(), reading.places.end(),
                                  [place](TextPlace p) { return same_place(p, place); });
  return static_cast<int32_t>(found - reading.places.begin());
}

class IconvReadingTest : public testing::TestWithParam<SourceEncoding> {
 protected:
  hanread_test::OpenedDocument opened_;
  uint8_t window_[kTextWindowSize + 1];
};

TEST_P(IconvReadingTest, WindowsAnywhereAreWhatIconvDecodes) {
  const SourceEncoding encoding = GetParam();
  const std::vector<std::string> pieces = pieces_of(encoding);
  std::mt19937 rng(static_cast<uint32_t>(encoding) + 2512);
  for (int document = 0; document < 60; ++document) {
    const std::string source = random_source(rng, encoding, pieces);
    SCOPED_TRACE("document " + std::to_string(document) + " of " + std::to_string(source.size()) + " bytes");
    const IconvReading reading = iconv_reading(source, encoding);
    ASSERT_EQ(opened_.open(source, forced_setting(encoding)), encoding);
    TextPlace place{0, 0};
    int32_t first = 0;
    for (int step = 0; step < 40; ++step) {
      const int kind = pick(rng, 0, 7);
      if (kind == 3) {
        // A character start known already, as a bookmark or a found match gives one:
        // nothing is looked up before its window is read.
        first = pick(rng, 0, static_cast<int32_t>(reading.bytes.size()) - 1);
        while (reading.places[static_cast<std::size_t>(first)].skip != 0) --first;
        place = document_character_place(reading.places[static_cast<std::size_t>(first)].source);
      }
      if (kind == 2) {
        // End: the window before the end, then on from where it begins.
        place = TextPlace{static_cast<int32_t>(source.size()), 0};
        first = static_cast<int32_t>(reading.bytes.size());
      }
      if (kind == 0) {
        // A stored position: the window at the character that holds it.
        const int32_t position = pick(rng, 0, static_cast<int32_t>(source.size()));
        place = document_place_of(position);
        first = index_of(reading, place);
        ASSERT_EQ(place.skip, 0);
      } else if (kind <= 2 && first > 0) {
        // The window before the place, which then begins where that one does.
        const int16_t length = document_read_window_before(place, window_);
        const int32_t before = std::max(0, first - kTextWindowSize);
        ASSERT_EQ(length, first - before);
        ASSERT_EQ(std::string(reinterpret_cast<char*>(window_), static_cast<std::size_t>(length)),
                  reading.bytes.substr(static_cast<std::size_t>(before), static_cast<std::size_t>(length)));
        first = before;
        place = document_window_place(0);
      }
      const int16_t length = document_read_window(place, window_);
      expect_window_is(reading, first, window_, length);
      if (length == 0) break;
      // Forward by a page of any length within the window, as the page loop goes.
      const auto ahead = static_cast<int16_t>(pick(rng, 1, length));
      place = document_window_place(ahead);
      first += ahead;
      if (first >= static_cast<int32_t>(reading.bytes.size())) break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, IconvReadingTest,
                         testing::Values(SourceEncoding::kUtf8, SourceEncoding::kCp949, SourceEncoding::kUtf16Le,
                                         SourceEncoding::kUtf16Be),
                         [](const auto& info) {
                           std::string name = iconv_name(info.param);
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
