// The document layer on its own: what auto decides, the windows and places it gives
// at a window's ends, and what stands for characters KS X 1001 lacks.
#include <gtest/gtest.h>

#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/ks_code_table.h"
#include "font/ks_character.h"
#include "korean_text.h"
#include "opened_document.h"
#include "platform/dos_file.h"
#include "support/wide_placeholder.h"
#include "tests/common/ks_text.h"

namespace {

constexpr int32_t kHead = 64 * 1024;
const std::string kBox = "\xC9\xA1";
const std::string kHan = "\xC7\xD1";  // 한 in KS C 5601

std::string in(const std::string& utf8, SourceEncoding encoding) {
  std::string bytes;
  EXPECT_TRUE(convert(utf8, iconv_name(encoding), &bytes)) << utf8;
  return bytes;
}

// A document file, opened for the document layer.
class Document : public testing::Test {
 protected:
  void TearDown() override { close(); }

  SourceEncoding open(const std::string& bytes, DocumentEncoding setting) { return opened_.open(bytes, setting); }
  void close() { opened_.close(); }

  std::string window_at(TextPlace place) {
    const int16_t length = document_read_window(place, window_);
    EXPECT_EQ(window_[length], 0);
    return std::string(reinterpret_cast<char*>(window_), static_cast<std::size_t>(length));
  }

  std::string window_before(TextPlace place) {
    const int16_t length = document_read_window_before(place, window_);
    EXPECT_EQ(window_[length], 0);
    return std::string(reinterpret_cast<char*>(window_), static_cast<std::size_t>(length));
  }

  hanread_test::OpenedDocument opened_;
  uint8_t window_[kTextWindowSize + 1];
};

struct DetectionCase {
  const char* name;
  std::string bytes;
  SourceEncoding decided;
};

std::string repeat(const std::string& piece, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += piece;
  return text;
}

const std::string kKorean = "\xED\x95\x9C\xEA\xB8\x80 \xEB\xAC\xB8\xEC\x84\x9C\n";  // 한글 문서, UTF-8
const std::string kTtom = "\xEB\x98\xA0";                                          // 똠, outside the 2,350
const std::string kHangulOnly = "\xED\x95\x9C\xEA\xB8\x80\xEB\xAC\xB8\xEC\x84\x9C";  // 한글문서, no blank

const std::string kUtf8Mark = "\xEF\xBB\xBF";
const std::string kUtf16LeMark = "\xFF\xFE";
const std::string kUtf16BeMark = "\xFE\xFF";
const std::string kLetterA = "a";

std::vector<DetectionCase> detection_cases() {
  const std::string euc_kr = in(kKorean, SourceEncoding::kCp949);
  const std::string cp949 = in(kTtom + kKorean, SourceEncoding::kCp949);
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919 + i / 13) & 0xFF);
  return {
      {"Empty", "", SourceEncoding::kEucKr},
      {"Utf8Mark", kUtf8Mark + "abc", SourceEncoding::kUtf8},
      {"Utf8MarkOnAnEucKrText", kUtf8Mark + euc_kr, SourceEncoding::kUtf8},
      {"Utf16LeMark", kUtf16LeMark + in("abc", SourceEncoding::kUtf16Le), SourceEncoding::kUtf16Le},
      {"Utf16BeMark", kUtf16BeMark + in("abc", SourceEncoding::kUtf16Be), SourceEncoding::kUtf16Be},
      {"AsciiOnly", "plain text\r\n", SourceEncoding::kEucKr},
      {"EucKr", euc_kr, SourceEncoding::kEucKr},
      {"Cp949WithoutItsOwnSyllables", euc_kr + euc_kr, SourceEncoding::kEucKr},
      {"Cp949WithAnExtensionSyllable", cp949, SourceEncoding::kCp949},
      {"Utf8", kKorean, SourceEncoding::kUtf8},
      {"Utf8WithABrokenSequence", kKorean + "\xED\x95", SourceEncoding::kEucKr},
      {"Utf8WithAFiveByteForm", kKorean + "\xF8\x88\x80\x80\x80", SourceEncoding::kEucKr},
      {"Utf8WithABrokenSequenceAfterTheHead", repeat(kKorean, kHead + 100) + "\xFF", SourceEncoding::kUtf8},
      {"Utf8CutInsideACharacterAtTheHeadsEnd", kLetterA + repeat(kKorean, kHead + 100), SourceEncoding::kUtf8},
      {"Cp949CutInsideAPairAtTheHeadsEnd", kLetterA + repeat(cp949, kHead + 100), SourceEncoding::kCp949},
      {"Cp949WithABadPair", cp949 + "\x81\x20", SourceEncoding::kEucKr},
      {"Binary", binary, SourceEncoding::kEucKr},
      // The 64 KiB that decide begin at the first byte that is not ASCII.
      {"Utf8AfterAHeadOfAscii", repeat("plain text\n", kHead + 100) + kKorean, SourceEncoding::kUtf8},
      {"Cp949AfterAHeadOfAscii", repeat("plain text\n", 3 * kHead) + cp949, SourceEncoding::kCp949},
      {"EucKrAfterAHeadOfAscii", repeat("plain text\n", kHead + 100) + euc_kr, SourceEncoding::kEucKr},
      // UTF-16 without a mark: by its zero bytes, or by its Hangul syllables.
      {"Utf16LeAsciiWithoutAMark", in("plain text\r\n", SourceEncoding::kUtf16Le), SourceEncoding::kUtf16Le},
      {"Utf16BeAsciiWithoutAMark", in("plain text\r\n", SourceEncoding::kUtf16Be), SourceEncoding::kUtf16Be},
      {"Utf16LeKoreanWithoutAMark", in(repeat(kKorean, 3000), SourceEncoding::kUtf16Le), SourceEncoding::kUtf16Le},
      {"Utf16BeKoreanWithoutAMark", in(repeat(kKorean, 3000), SourceEncoding::kUtf16Be), SourceEncoding::kUtf16Be},
      {"Utf16LeHangulOnly", in(repeat(kHangulOnly, 300), SourceEncoding::kUtf16Le), SourceEncoding::kUtf16Le},
      {"Utf16BeHangulOnly", in(repeat(kHangulOnly, 300), SourceEncoding::kUtf16Be), SourceEncoding::kUtf16Be},
      // EUC-KR pairs of Hangul read as big-endian units are Hangul syllables too.
      {"EucKrHangulOnly", in(kHangulOnly, SourceEncoding::kCp949), SourceEncoding::kEucKr},
      {"ZerosOnBothSides", repeat(std::string("\0\0ab", 4), 4096), SourceEncoding::kEucKr},
  };
}

class Detection : public Document, public testing::WithParamInterface<DetectionCase> {};

TEST_P(Detection, AutoDecidesOnceAtOpen) {
  EXPECT_EQ(open(GetParam().bytes, DocumentEncoding::kAuto), GetParam().decided);
  EXPECT_EQ(document_encoding(), GetParam().decided);
}

INSTANTIATE_TEST_SUITE_P(Heads, Detection, testing::ValuesIn(detection_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether iconv decodes the bytes whole as UTF-8.
bool iconv_takes_as_utf8(const std::string& bytes) {
  std::string decoded;
  return hanread_test::convert_text(bytes, "UTF-8", "UTF-32LE", &decoded);
}

// A short document that is not all ASCII, and not taken for UTF-16 by its units, is
// UTF-8 exactly when iconv decodes it whole, whatever mix of ASCII, EUC-KR pairs, UTF-8 forms of every length and broken or
// overlong forms it holds; so is one where that mix follows 8 KiB of Hangul in UTF-8.
TEST_F(Document, AutoTakesAsUtf8ExactlyWhatIconvDecodes) {
  const std::vector<std::string> pieces = {
      "a", " ", "\n", "\xC4\xA1", "\xC7\xD1", "\xB1\xDB", "\xFD\xFE", "\xCA\xA1", "\xED\x95\x9C", "\xC2\xA9",
      "\xF0\x9F\x98\x80", "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
      "\xF8\x88\x80\x80\x80", "\x80", "\xBF", "\xFF", "\xE3\x81"};
  std::mt19937 rng(25);
  for (const std::string& lead : {kLetterA, repeat(kKorean, 8 * 1024)}) {
    int utf8 = 0;
    for (int round = 0; round < 3000; ++round) {
      std::string text = lead;
      const int count = 1 + static_cast<int>(rng() % 12);
      for (int i = 0; i < count; ++i) text += pieces[rng() % pieces.size()];
      const SourceEncoding decided = open(text, DocumentEncoding::kAuto);
      if (decided == SourceEncoding::kUtf16Le || decided == SourceEncoding::kUtf16Be) continue;
      const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
      ASSERT_EQ(decided == SourceEncoding::kUtf8, !ascii && iconv_takes_as_utf8(text)) << testing::PrintToString(text);
      utf8 += decided == SourceEncoding::kUtf8 ? 1 : 0;
    }
    EXPECT_GT(utf8, 100);
    EXPECT_LT(utf8, 2900);
  }
}

// utf-16 takes its byte order from the mark, else from the head, else little-endian.
TEST_F(Document, Utf16TakesItsByteOrderFromTheDocument) {
  EXPECT_EQ(open(kUtf16BeMark + in(kKorean, SourceEncoding::kUtf16Be), DocumentEncoding::kUtf16), SourceEncoding::kUtf16Be);
  EXPECT_EQ(open(kUtf16LeMark + in(kKorean, SourceEncoding::kUtf16Le), DocumentEncoding::kUtf16), SourceEncoding::kUtf16Le);
  EXPECT_EQ(open(in(kKorean, SourceEncoding::kUtf16Be), DocumentEncoding::kUtf16), SourceEncoding::kUtf16Be);
  EXPECT_EQ(open(in(kKorean, SourceEncoding::kUtf16Le), DocumentEncoding::kUtf16), SourceEncoding::kUtf16Le);
  EXPECT_EQ(open("\xB0\xA1", DocumentEncoding::kUtf16), SourceEncoding::kUtf16Le);
}

TEST_F(Document, ASettingOtherThanAutoIsTakenAsItIs) {
  EXPECT_EQ(open(kKorean, DocumentEncoding::kEucKr), SourceEncoding::kEucKr);
  EXPECT_EQ(open("plain", DocumentEncoding::kUtf16Be), SourceEncoding::kUtf16Be);
  EXPECT_EQ(open(in(kKorean, SourceEncoding::kCp949), DocumentEncoding::kCp949), SourceEncoding::kCp949);
}

TEST(EncodingLabel, NamesEveryEncodingButEucKr) {
  EXPECT_EQ(document_encoding_label(SourceEncoding::kEucKr), nullptr);
  EXPECT_STREQ(document_encoding_label(SourceEncoding::kUtf8), "UTF-8");
  EXPECT_STREQ(document_encoding_label(SourceEncoding::kUtf16Le), "UTF-16LE");
  EXPECT_STREQ(document_encoding_label(SourceEncoding::kUtf16Be), "UTF-16BE");
  EXPECT_STREQ(document_encoding_label(SourceEncoding::kCp949), "CP949");
}

struct ReadingCase {
  const char* name;
  std::string source;
  DocumentEncoding setting;
  std::string text;  // the window at the start
};

// What stands for what KS X 1001 lacks, and for bytes that cannot be decoded: one '?'
// for each byte skipped.
std::vector<ReadingCase> reading_cases() {
  const std::string le_a = std::string("A\0", 2);
  const std::string hanja_and_symbol = "\xE6\xBC\xA2\xC2\xB1";  // 漢±
  return {
      {"HangulOutsideTheSetIsABox", kTtom + "\xEB\xB0\xA9", DocumentEncoding::kUtf8, kBox + "\xB9\xE6"},
      {"AnEmojiIsABox", "\xF0\x9F\x98\x80!", DocumentEncoding::kUtf8, kBox + "!"},
      {"AnIdeographOutsideTheSetIsABox", "\xE4\xB8\x82", DocumentEncoding::kUtf8, kBox},
      {"ANarrowLetterIsAQuestionMark", "\xC3\xA9t\xC3\xA9", DocumentEncoding::kUtf8, "?t?"},
      {"AControlOfTheUpperHalfIsAQuestionMark", "\xC2\x85", DocumentEncoding::kUtf8, "?"},
      {"ANoBreakSpaceIsASpace", "a\xC2\xA0" "b", DocumentEncoding::kUtf8, "a b"},
      {"ANulIsANul", std::string("a\0b", 3), DocumentEncoding::kUtf8, std::string("a\0b", 3)},
      {"HanjaAndSymbolsKeepTheirCodes", hanja_and_symbol, DocumentEncoding::kUtf8, in(hanja_and_symbol, SourceEncoding::kEucKr)},
      {"Utf8CutSequence", "\xED\x95" "a", DocumentEncoding::kUtf8, "??a"},
      {"Utf8CutSequenceAtTheEnd", "a\xED\x95", DocumentEncoding::kUtf8, "a??"},
      {"Utf8EncodedSurrogate", "\xED\xA0\x80", DocumentEncoding::kUtf8, "???"},
      {"Utf8Overlong", "\xC0\xAF", DocumentEncoding::kUtf8, "??"},
      // Old forms of five bytes and values past U+10FFFF are no UTF-8.
      {"Utf8FiveByteForm", "\xFA\x80\xB0\xB0\x80" "A", DocumentEncoding::kUtf8, "?????A"},
      {"Utf8PastTheLastCharacter", "\xF4\x90\x80\x80", DocumentEncoding::kUtf8, "????"},
      {"Utf8MarkIsNoText", "\xEF\xBB\xBF" "a", DocumentEncoding::kAuto, "a"},
      {"Utf16OddLastByte", le_a + "B", DocumentEncoding::kUtf16Le, "A?"},
      {"Utf16LoneLowSurrogate", std::string("\x00\xDC", 2) + le_a, DocumentEncoding::kUtf16Le, "??A"},
      {"Utf16LoneHighSurrogate", std::string("\x00\xD8", 2) + le_a, DocumentEncoding::kUtf16Le, "??A"},
      {"Utf16LoneHighSurrogateAtTheEnd", le_a + std::string("\x00\xD8", 2), DocumentEncoding::kUtf16Le, "A??"},
      {"Utf16SurrogatePairIsOneCharacter", std::string("\x3D\xD8\x00\xDE", 4) + le_a, DocumentEncoding::kUtf16Le,
       kBox + "A"},
      {"Utf16MarkIsNoText", "\xFE\xFF" + std::string("\0A", 2), DocumentEncoding::kAuto, "A"},
      {"MarkOfTheNamedEncodingIsNoText", "\xFF\xFE" + le_a, DocumentEncoding::kUtf16Le, "A"},
      // FF FE 41 00 as UTF-16BE: U+FFFE, narrow, and U+4100, a wide ideograph.
      {"MarkOfAnotherEncodingIsText", "\xFF\xFE" + le_a, DocumentEncoding::kUtf16Be, "?" + kBox},
      {"Cp949LeadWithoutATrail", "\x81 a", DocumentEncoding::kCp949, "? a"},
      {"Cp949LeadAtTheEnd", "a\x81", DocumentEncoding::kCp949, "a?"},
      {"Cp949ExtensionSyllableIsABox", "\x8C\x63" + kHan, DocumentEncoding::kCp949, kBox + kHan},
      // Forced on the wrong file: EUC-KR read as UTF-8 (C7 D1 B1 DB: C7 broken, D1 B1
      // a Cyrillic letter KS X 1001 lacks, DB cut).
      {"EucKrReadAsUtf8", "\xC7\xD1\xB1\xDB", DocumentEncoding::kUtf8, "???"},
      {"Utf8ReadAsEucKrIsItsBytes", kTtom, DocumentEncoding::kEucKr, kTtom},
      {"AsciiReadAsUtf16BeIsIdeographs", "AB", DocumentEncoding::kUtf16Be, kBox},
  };
}

class Reading : public Document, public testing::WithParamInterface<ReadingCase> {};

TEST_P(Reading, WindowHoldsTheKsText) {
  open(GetParam().source, GetParam().setting);
  EXPECT_EQ(window_at(TextPlace{0, 0}), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Characters, Reading, testing::ValuesIn(reading_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Each encoding's form of 1,999 letters and then 한: the window ends inside its code.
class WindowEnds : public Document, public testing::WithParamInterface<SourceEncoding> {};

TEST_P(WindowEnds, ACodeCutAtTheEndBeginsTheNextWindow) {
  const SourceEncoding encoding = GetParam();
  const std::string letters(kTextWindowSize - 1, 'a');
  const std::string source = in(letters + "\xED\x95\x9C" "b", encoding);
  const auto han_offset = static_cast<int32_t>(in(letters, encoding).size());
  open(source, forced_setting(encoding));

  EXPECT_EQ(window_at(TextPlace{0, 0}), letters + kHan.substr(0, 1));
  // Read as it is, the place is the second byte itself; transcoded, it is inside 한.
  const bool as_it_is = encoding == SourceEncoding::kEucKr;
  const TextPlace cut = document_window_place(kTextWindowSize);
  EXPECT_TRUE(document_text_after(kTextWindowSize));
  EXPECT_EQ(document_position_of(cut), han_offset + (as_it_is ? 1 : 0));
  const int16_t skip = as_it_is ? 0 : 1;
  EXPECT_EQ(cut.skip, skip);

  // The next window begins with the code's second byte; going back from there, the
  // window is the 2,000 bytes before it.
  const std::string next = window_at(cut);
  EXPECT_EQ(next, kHan.substr(1) + "b");
  EXPECT_FALSE(document_text_after(static_cast<int16_t>(next.size())));
  EXPECT_EQ(window_before(cut), letters + kHan.substr(0, 1));
  EXPECT_EQ(document_position_of(document_window_place(0)), 0);

  // The window that ends after the code begins inside it, one byte after the text's
  // start.
  const TextPlace end = TextPlace{static_cast<int32_t>(source.size()) - static_cast<int32_t>(in("b", encoding).size()), 0};
  EXPECT_EQ(window_before(end), letters.substr(1) + kHan);
  EXPECT_EQ(document_position_of(document_window_place(0)), 0 + static_cast<int32_t>(in("a", encoding).size()));
  EXPECT_EQ(document_position_of(document_window_place(kTextWindowSize - 2)), han_offset);
  EXPECT_EQ(document_window_place(kTextWindowSize - 1).skip, skip);
}

INSTANTIATE_TEST_SUITE_P(Encodings, WindowEnds,
                         testing::Values(SourceEncoding::kEucKr, SourceEncoding::kCp949, SourceEncoding::kUtf8,
                                         SourceEncoding::kUtf16Le, SourceEncoding::kUtf16Be),
                         [](const auto& info) {
                           std::string name = iconv_name(info.param);
                           std::erase(name, '-');
                           return name;
                         });

TEST_F(Document, TheMarkBelongsToTheFirstPage) {
  open("\xEF\xBB\xBF" "ab", DocumentEncoding::kAuto);
  EXPECT_EQ(window_at(document_place_of(0)), "ab");
  EXPECT_EQ(document_position_of(document_window_place(0)), 0);
  EXPECT_TRUE(document_is_text_start(document_window_place(0)));
  EXPECT_EQ(document_position_of(document_window_place(1)), 4);
  // A stored position inside the mark is the first page.
  EXPECT_TRUE(document_is_text_start(document_place_of(2)));
}

TEST_F(Document, AStoredPositionInsideACharacterIsThatCharacter) {
  open("a" + kKorean, DocumentEncoding::kUtf8);
  EXPECT_EQ(document_place_of(2).source, 1);
  EXPECT_EQ(document_place_of(3).source, 1);
  EXPECT_EQ(document_place_of(4).source, 4);
  EXPECT_EQ(window_at(document_place_of(3)).substr(0, 4), kHan + "\xB1\xDB");
}

TEST_F(Document, ThePlaceholderIsShownOnlyWhileATranscodedDocumentIsOpen) {
  open(kKorean, DocumentEncoding::kUtf8);
  EXPECT_TRUE(is_shown_wide_placeholder(kBox[0], kBox[1]));
  EXPECT_FALSE(is_shown_wide_placeholder(kBox[0], 0xA2));
  open(kKorean, DocumentEncoding::kEucKr);
  EXPECT_FALSE(is_shown_wide_placeholder(kBox[0], kBox[1]));
  open(kKorean, DocumentEncoding::kAuto);
  close();
  EXPECT_FALSE(is_shown_wide_placeholder(kBox[0], kBox[1]));
}

// glibc reads 0xF8..0xFB as the lead of a five-byte form and asks for all five bytes
// before it refuses them: with four held it says "incomplete" although more text
// follows. Wherever the read that ends before the fifth byte falls, the four bytes are
// one '?' each, and the text after them is read.
TEST_F(Document, AFiveByteLeadWithFourBytesHeldIsUndecodable) {
  const std::string lead_form = "\xFA\x80\xB0\xB0";
  std::string text;
  for (int i = 0; i < 1500; ++i) text += "\xEA\xB0\x80";  // 가
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::string bytes = text.substr(0, at) + lead_form + text.substr(at) + "z";
    open(bytes, DocumentEncoding::kUtf8);
    std::string read;
    TextPlace place{0, 0};
    for (;;) {
      const int16_t length = document_read_window(place, window_);
      read.append(reinterpret_cast<char*>(window_), static_cast<std::size_t>(length));
      place = document_window_place(length);
      if (!document_text_after(length)) break;
    }
    ASSERT_NE(read.find("????"), std::string::npos) << at;
    EXPECT_EQ(read.back(), 'z') << at;
    EXPECT_EQ(window_before(TextPlace{static_cast<int32_t>(bytes.size()), 0}).back(), 'z') << at;
  }
}

// The largest document there can be, 2 GiB less one byte, read in every converting
// encoding: a stored position at or next to its end, and the window before its end,
// come out of its last characters; no sum of a position and a length wraps.
struct LargestCase {
  SourceEncoding encoding;
  DocumentEncoding setting;
  std::string odd_byte;  // a UTF-16 file of odd size ends in a byte that is no unit
};

TEST_F(Document, APlaceAtTheEndOfTheLargestDocumentInEveryEncoding) {
  constexpr int32_t kLargest = INT32_MAX;
  const LargestCase cases[] = {
      {SourceEncoding::kCp949, DocumentEncoding::kCp949, ""},
      {SourceEncoding::kUtf8, DocumentEncoding::kUtf8, ""},
      {SourceEncoding::kUtf16Le, DocumentEncoding::kUtf16Le, "!"},
      {SourceEncoding::kUtf16Be, DocumentEncoding::kUtf16Be, "!"},
  };
  for (const LargestCase& c : cases) {
    SCOPED_TRACE(iconv_name(c.encoding));
    const std::string tail = in("\xED\x95\x9Cz", c.encoding) + c.odd_byte;
    opened_.open_ending_with(tail, kLargest, c.setting);
    const std::string ending = c.odd_byte.empty() ? "z" : "z?";
    const int32_t tail_start = kLargest - static_cast<int32_t>(tail.size());
    for (const int32_t position : {kLargest - 2, kLargest - 1, kLargest}) {
      const TextPlace place = document_place_of(position);
      EXPECT_GE(document_position_of(place), tail_start) << position;
      EXPECT_LE(document_position_of(place), position);
    }
    const std::string last = window_before(TextPlace{kLargest, 0});
    EXPECT_EQ(last.substr(last.size() - ending.size()), ending);
    EXPECT_EQ(window_at(document_place_of(kLargest - static_cast<int32_t>(ending.size()))), ending);
  }
}

// Looking up a stored position or reading text through for a search reuses what the
// transcoding makes: the places and characters of the window read last stay its own.
TEST_F(Document, TheWindowReadLastOutlivesLookupsAndSearchReads) {
  std::string utf8;
  for (int i = 0; i < 3000; ++i) utf8 += i % 7 == 0 ? "\xF0\x9F\x98\x80" : i % 3 == 0 ? "a " : "\xEA\xB0\x80";
  for (const int16_t size : {kTextWindowSize, kLargestTextWindow}) {
    SCOPED_TRACE(size);
    open(utf8, DocumentEncoding::kUtf8);
    uint8_t window[kLargestTextWindow + 1];
    const int16_t length = document_read_window(document_place_of(40), window, size);
    std::vector<int32_t> positions;
    std::vector<uint32_t> characters;
    for (int16_t i = 0; i <= length; ++i) positions.push_back(document_position_of(document_window_place(i)));
    characters.assign(document_window_characters(), document_window_characters() + length);
    document_place_of(opened_.size() - 100);
    uint8_t text[64];
    int32_t sources[64];
    document_read_text(opened_.size() - 30, opened_.size(), text, sources);
    for (int16_t i = 0; i <= length; ++i) EXPECT_EQ(document_position_of(document_window_place(i)), positions[static_cast<std::size_t>(i)]) << i;
    EXPECT_TRUE(std::equal(characters.begin(), characters.end(), document_window_characters()));
  }
}

// Windows inside bytes lent to the document, across their edges and outside them are
// the file's own; once the lender may have filled its buffer anew, or the document was
// opened again, the buffer is no longer read. Outside the lent stretch the buffer holds
// other bytes, so that reading past it shows.
TEST_F(Document, WindowsThroughLentBytesAreTheFilesOwn) {
  constexpr int32_t kLentStart = 1000;
  constexpr int32_t kLentLength = 2000;
  constexpr int16_t kSize = 300;
  for (const SourceEncoding encoding : {SourceEncoding::kEucKr, SourceEncoding::kUtf8}) {
    SCOPED_TRACE(encoding == SourceEncoding::kUtf8 ? "UTF-8" : "EUC-KR");
    const Transcoding reference = transcode_reference(random_korean_text(3, 6000, encoding), encoding, false);
    const std::string& source = reference.source;
    const DocumentEncoding setting = encoding == SourceEncoding::kUtf8 ? DocumentEncoding::kUtf8 : DocumentEncoding::kEucKr;
    const auto size = static_cast<int32_t>(source.size());
    uint8_t window[kLargestTextWindow + 1];
    const auto windows = [&] {
      std::vector<std::string> read;
      for (int32_t at = 0; at < size; at += 37) {
        const TextPlace place = document_place_of(at);
        const int16_t after = document_read_window(place, window, kSize);
        read.emplace_back(reinterpret_cast<const char*>(window), static_cast<std::size_t>(after));
        const int16_t before = document_read_window_before(place, window, kSize);
        read.emplace_back(reinterpret_cast<const char*>(window), static_cast<std::size_t>(before));
      }
      return read;
    };
    open(source, setting);
    const std::vector<std::string> expected = windows();
    std::string lent(source.size(), '#');
    lent.replace(kLentStart, kLentLength, source, kLentStart, kLentLength);
    const auto* lent_bytes = reinterpret_cast<const uint8_t*>(lent.data()) + kLentStart;
    document_lend_source(lent_bytes, kLentStart, kLentLength);
    EXPECT_EQ(windows(), expected) << "lent";
    uint8_t other[16];
    document_read_source(0, sizeof other, other);
    std::fill(lent.begin(), lent.end(), '#');
    EXPECT_EQ(windows(), expected) << "after a read of the file's bytes";
    document_lend_source(lent_bytes, kLentStart, kLentLength);
    open(source, setting);
    EXPECT_EQ(windows(), expected) << "opened again";
  }
}

// CP949 without one ASCII byte, each document longer than the distance a character start
// is looked for: right after opening, with no start passed, a stored position anywhere is
// the character that holds it, and the window before any character start, or before the
// end, is the converted text's, whether a sure start lies within that distance or not.
TEST_F(Document, Cp949WithoutAsciiFindsCharactersAnywhereRightAfterOpening) {
  const NoAsciiCp949 kinds[] = {{0, false, false},    {0, false, true}, {2000, false, true}, {30000, false, false},
                                {60000, false, true}, {0, true, true},  {0, true, false},    {25000, true, true}};
  for (uint32_t seed = 1; seed <= std::size(kinds); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Transcoding reference = transcode_reference(random_cp949_text_without_ascii(seed, 90000, kinds[seed - 1]),
                                                      SourceEncoding::kCp949, false);
    const auto size = static_cast<int32_t>(reference.source.size());
    std::mt19937 rng(seed);
    for (int probe = 0; probe < 40; ++probe) {
      const int32_t at = std::uniform_int_distribution<int32_t>(1, static_cast<int32_t>(reference.text.size()) - 1)(rng);
      const int32_t character = at - reference.places[static_cast<std::size_t>(at)].skip;
      const int32_t source = reference.places[static_cast<std::size_t>(character)].source;
      open(reference.source, DocumentEncoding::kCp949);
      const int32_t position = source + (probe % 2);  // the pair's lead or its trail
      EXPECT_EQ(document_position_of(document_place_of(position)), source) << position;
      open(reference.source, DocumentEncoding::kCp949);
      const std::size_t from = static_cast<std::size_t>(std::max(0, character - kTextWindowSize));
      EXPECT_EQ(window_before(TextPlace{source, 0}), reference.text.substr(from, static_cast<std::size_t>(character) - from)) << source;
      if (HasFailure()) return;
    }
    open(reference.source, DocumentEncoding::kCp949);
    EXPECT_EQ(window_before(TextPlace{size, 0}), reference.text.substr(reference.text.size() - kTextWindowSize));
  }
}

}  // namespace

namespace {

// The edges of every length of UTF-8 and of UTF-16's surrogate pairs read as iconv
// reads them, and the forms just past each edge (overlong, surrogate, past U+10FFFF)
// as iconv refuses them.
TEST_F(Document, CharactersAtTheEdgesOfEveryFormReadAsIconvReadsThem) {
  const char* const edges[] = {"\x7F", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80",
                               "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xEA\xB0\x80"};
  for (const SourceEncoding encoding : {SourceEncoding::kUtf8, SourceEncoding::kUtf16Le, SourceEncoding::kUtf16Be}) {
    for (const char* edge : edges) {
      SCOPED_TRACE(std::string(iconv_name(encoding)) + " " + edge);
      const Transcoding reference = transcode_reference(utf8_characters(std::string("a") + edge + "b"), encoding, false);
      open(reference.source, encoding == SourceEncoding::kUtf8 ? DocumentEncoding::kUtf8
                             : encoding == SourceEncoding::kUtf16Le ? DocumentEncoding::kUtf16Le
                                                                   : DocumentEncoding::kUtf16Be);
      EXPECT_EQ(window_at(TextPlace{0, 0}), reference.text);
    }
  }
  const char* const refused[] = {"\xC0\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF0\x8F\xBF\xBF",
                                 "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xE0\xA0", "\x80"};
  for (const char* form : refused) {
    SCOPED_TRACE(form);
    open(std::string("a") + form + "b", DocumentEncoding::kUtf8);
    std::string expected = "a";
    expected.append(std::strlen(form), '?');
    EXPECT_EQ(window_at(TextPlace{0, 0}), expected + "b");
  }
  // A lone surrogate unit is no character either.
  open(std::string("a\0\0\xD8" "b\0", 6), DocumentEncoding::kUtf16Le);
  EXPECT_EQ(window_at(TextPlace{0, 0}), "a??b");
}

}  // namespace

namespace {

// The table kept in the tree is the one the C library's encoder gives today: a
// character it misses or mistakes fails here (remake it with tools/make_ks_code_table).
TEST(KsCodeTable, IsWhatTheCLibrarysEncoderGives) {
  const iconv_t to_euc_kr = iconv_open("EUC-KR", "UTF-32LE");
  ASSERT_NE(to_euc_kr, reinterpret_cast<iconv_t>(-1));
  int coded = 0;
  for (uint32_t c = 0; c < kKsCodes.size(); ++c) {
    const uint16_t expected = c < 0x80 ? 0 : ks_code_of_character(to_euc_kr, c);
    ASSERT_EQ(kKsCodes[c], expected) << std::hex << "U+" << c;
    coded += expected != 0 ? 1 : 0;
  }
  iconv_close(to_euc_kr);
  // KS X 1001's 8,224 characters, and the won sign that shares the fullwidth won's code.
  EXPECT_GT(coded, 8200);
}

// Read the other way, the same table gives every two-byte code the character the C
// library's decoder gives it, and nothing to a code that stands for nothing.
TEST(KsCodeTable, ReadBackIsWhatTheCLibrarysDecoderGives) {
  const iconv_t from_euc_kr = iconv_open("UTF-32LE", "EUC-KR");
  ASSERT_NE(from_euc_kr, reinterpret_cast<iconv_t>(-1));
  int decoded = 0;
  for (int lead = 0; lead < 0x100; ++lead) {
    for (int trail = 0; trail < 0x100; ++trail) {
      const auto l = static_cast<uint8_t>(lead);
      const auto t = static_cast<uint8_t>(trail);
      const uint32_t expected = lead < 0x80 ? 0 : ks_code_character(from_euc_kr, l, t);
      ASSERT_EQ(ks_code_table_character(l, t), expected) << std::hex << lead << " " << trail;
      decoded += expected != 0 ? 1 : 0;
    }
  }
  iconv_close(from_euc_kr);
  EXPECT_GT(decoded, 8200);
}

}  // namespace
