// Search through a document: what each query matches with folding, in every encoding,
// at the ends of windows and blocks; and that repeated searches forward and backward
// find exactly what a plain scan of the KS C 5601 text finds.
#include <gtest/gtest.h>

#include <iconv.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "document/document.h"
#include "platform/dos_file.h"
#include "search/search.h"
#include "tests/common/ks_text.h"
#include "tests/document/korean_text.h"
#include "tests/document/opened_document.h"
#include "tests/search/naive_search.h"

namespace {

constexpr SourceEncoding kEncodings[] = {SourceEncoding::kEucKr, SourceEncoding::kUtf8, SourceEncoding::kUtf16Le,
                                         SourceEncoding::kCp949};

DocumentEncoding setting_of(SourceEncoding encoding) {
  switch (encoding) {
    case SourceEncoding::kUtf8: return DocumentEncoding::kUtf8;
    case SourceEncoding::kUtf16Le: return DocumentEncoding::kUtf16Le;
    case SourceEncoding::kUtf16Be: return DocumentEncoding::kUtf16Be;
    case SourceEncoding::kCp949: return DocumentEncoding::kCp949;
    case SourceEncoding::kEucKr: break;
  }
  return DocumentEncoding::kEucKr;
}

class Search : public testing::Test {
 protected:
  void TearDown() override { close(); }

  void open(const std::string& bytes, SourceEncoding encoding) {
    opened_.open(bytes, setting_of(encoding));
    size_ = opened_.size();
  }
  void close() { opened_.close(); }

  // Every match start, by searching on from just after the last one found; `after`
  // gives the character start that follows a source offset. Where the search tells
  // where a match's paragraph begins, it is where the document says.
  template <typename After>
  std::vector<int32_t> all_forward(After after) {
    std::vector<int32_t> found;
    for (int32_t at = search_forward(0, size_, nullptr); at >= 0; at = search_forward(after(at), size_, nullptr)) {
      check_paragraph(at);
      found.push_back(at);
    }
    return found;
  }

  std::vector<int32_t> all_backward() {
    std::vector<int32_t> found;
    for (int32_t at = search_backward(size_, size_, nullptr); at >= 0; at = search_backward(at, size_, nullptr)) {
      check_paragraph(at);
      found.push_back(at);
    }
    return found;
  }

  static void check_paragraph(int32_t at) {
    const int32_t paragraph = search_match_paragraph(kTextWindowSize);
    if (paragraph >= 0) {
      EXPECT_EQ(paragraph, document_paragraph_start(at, kTextWindowSize)) << "the match at " << at;
    }
  }

  hanread_test::OpenedDocument opened_;
  int32_t size_ = 0;
};

std::string in_encoding(const std::string& utf8, SourceEncoding encoding) {
  std::string bytes;
  EXPECT_TRUE(convert(utf8, iconv_name(encoding), &bytes)) << utf8;
  return bytes;
}

std::string repeat(const std::string& piece, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// The source offset of every character start of UTF-8 text in the encoding, and the
// text's end.
std::vector<int32_t> character_offsets(const std::string& utf8, SourceEncoding encoding) {
  std::vector<int32_t> offsets;
  std::map<std::string, std::size_t> lengths;  // long texts repeat a few characters
  int32_t written = 0;
  for (const TextCharacter& character : utf8_characters(utf8)) {
    offsets.push_back(written);
    auto known = lengths.find(character.utf8);
    if (known == lengths.end()) known = lengths.emplace(character.utf8, in_encoding(character.utf8, encoding).size()).first;
    written += static_cast<int32_t>(known->second);
  }
  offsets.push_back(written);
  return offsets;
}

struct MatchCase {
  const char* name;
  std::string text;            // UTF-8
  const char* query;           // UTF-8
  std::vector<int> characters;  // where the matches begin, in characters
};

const std::string kFiller = repeat("가나다라마바사아자차 ", 200);  // 4,200 KS bytes

const std::vector<MatchCase> kMatchCases = {
    {"plain", "the cat sat on a mat", "at", {5, 9, 18}},
    {"korean", "한글 문서, 한글 편지", "한글", {0, 7}},
    {"lower case matches both cases", "Debian debian DEBIAN", "debian", {0, 7, 14}},
    {"an upper-case letter matches exactly", "Debian debian DEBIAN", "Debian", {0}},
    {"hanja by reading", "大韓民國 대한 對韓", "대한", {0, 5, 8}},
    {"a hanja matches itself only", "대한 大韓", "大韓", {3}},
    {"initial consonants", "홍길동 만세 하고", "ㅎㄱ", {0, 7}},
    {"initial consonants of hanja", "洪吉童 님", "ㅎㄱㄷ", {0}},
    {"a consonant and a syllable", "한글 하늘 한국", "ㅎ글", {0}},
    {"tense consonants stay apart", "까치 가지", "ㄲ", {0}},
    {"first and last byte", "대한 사이 대한", "대한", {0, 6}},
    {"a line break never lies inside", "ab\ncd ab\r\ncd abcd", "bc", {14}},
    {"punctuation and digits exactly", "제3장, 제3 장 제3장", "제3장", {0, 10}},
    {"across a window's end", repeat("x", 1998) + "대한", "대한", {1998}},
    {"across a search block", kFiller + repeat("y", 256 * 1024 - 4200 - 1) + "가나" + "z", "가나", {}},
    {"no match", "가나다", "라", {}},
    {"a match that begins just before a block's end", repeat("y", 256 * 1024 - 1) + "? 대한z", "? 대한", {256 * 1024 - 1}},
    {"a match that begins just before the block read before", "yyyyy? 대한" + repeat("y", 256 * 1024 - 7), "? 대한", {5}},
    // Words that hold every run of the query's units the search may look for, and what
    // lies beside it, but not the query, before and after it.
    {"a match among a few places of the query's run",
     repeat(" Debian Lxnux Dxbian Linux", 5) + " Debian Linux" + repeat(" Debian Lxnux Dxbian Linux", 5), "Debian Linux", {131}},
    {"a match among many places of the query's run",
     repeat(" Debian Lxnux Dxbian Linux", 100) + " Debian Linux" + repeat(" Debian Lxnux Dxbian Linux", 100), "Debian Linux",
     {2601}},
    {"a character cut by a block's end", repeat("가나다라마바사아자차 ", 400) + repeat("y", 256 * 1024 - 4400 - 1) + "가나z", "가나", {}},
};

TEST_F(Search, FindsTheTableOfCasesInEveryEncoding) {
  for (const MatchCase& test : kMatchCases) {
    for (SourceEncoding encoding : kEncodings) {
      SCOPED_TRACE(std::string(test.name) + " in " + iconv_name(encoding));
      open(in_encoding(test.text, encoding), encoding);
      ASSERT_TRUE(search_set_query(test.query));
      const std::vector<int32_t> offsets = character_offsets(test.text, encoding);
      auto after = [&](int32_t at) { return *std::upper_bound(offsets.begin(), offsets.end(), at); };
      std::vector<int32_t> expected;
      for (int c : test.characters) expected.push_back(offsets[static_cast<std::size_t>(c)]);
      if (std::string(test.name) == "across a search block" || std::string(test.name) == "a character cut by a block's end") {
        // The filler's own 가나 come first; the one that straddles the block is last.
        const std::vector<int32_t> found = all_forward(after);
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found.back(), offsets[offsets.size() - 4]);
        continue;
      }
      EXPECT_EQ(all_forward(after), expected);
      EXPECT_EQ(all_backward(), std::vector<int32_t>(expected.rbegin(), expected.rend()));
    }
  }
}

// Byte strings that only a KS C 5601 file holds as they are.
TEST_F(Search, NeverMatchesInsideATwoByteCodeOrAcrossANul) {
  // 가가 is B0A1 B0A1; the code A1B0 between them is a symbol of its own.
  const std::string symbol = hanread_test::ks_code_in("UTF-8", 0xA1, 0xB0);
  ASSERT_FALSE(symbol.empty());
  open("\xB0\xA1\xB0\xA1 \xA1\xB0", SourceEncoding::kEucKr);
  ASSERT_TRUE(search_set_query(symbol.c_str()));
  EXPECT_EQ(search_forward(0, size_, nullptr), 5);
  EXPECT_EQ(search_backward(5, size_, nullptr), kSearchNotFound);
  // A high byte standing alone pairs with nothing: the code after it is whole.
  open("\x80 \xB0\xA1\xB0\xA1\xB0\xA1", SourceEncoding::kEucKr);
  ASSERT_TRUE(search_set_query("\xEA\xB0\x80\xEA\xB0\x80"));  // 가가
  EXPECT_EQ(search_forward(0, size_, nullptr), 2);
  EXPECT_EQ(search_backward(size_, size_, nullptr), 4);
  open(std::string("ab\0cd", 5), SourceEncoding::kEucKr);
  ASSERT_TRUE(search_set_query("b c"));
  EXPECT_EQ(search_forward(0, size_, nullptr), kSearchNotFound);
}

TEST_F(Search, AQueryWithALineBreakMatchesNothing) {
  open("ab\ncd", SourceEncoding::kEucKr);
  ASSERT_TRUE(search_set_query("b\nc"));
  EXPECT_EQ(search_forward(0, size_, nullptr), kSearchNotFound);
}

TEST_F(Search, APlaceholderMatchesOnlyAPlaceholder) {
  open("x\xF0\x9F\x98\x80y x?y", SourceEncoding::kUtf8);  // an emoji KS X 1001 lacks
  ASSERT_TRUE(search_set_query("x?y"));
  EXPECT_EQ(search_forward(0, size_, nullptr), 7);
  ASSERT_TRUE(search_set_query("\xE3\x85\x87"));  // ㅇ
  EXPECT_EQ(search_forward(0, size_, nullptr), kSearchNotFound);
}

// A character that KS X 1001 lacks reads as one '?' from as many as four source bytes,
// so a match can reach that far past the block it begins in.
TEST_F(Search, FindsAMatchOfCharactersReadAsOneByteEachAcrossABlock) {
  const std::string glagolitic = "\xE2\xB0\x80";  // narrow, read as '?'
  const int32_t start = 256 * 1024 - 10;
  open(repeat("y", static_cast<std::size_t>(start)) + repeat(glagolitic, 100) + "z", SourceEncoding::kUtf8);
  ASSERT_TRUE(search_set_query(repeat("?", 100).c_str()));
  EXPECT_EQ(search_forward(0, size_, nullptr), start);
  EXPECT_EQ(search_backward(size_, size_, nullptr), start);
}

// A converted document reads a no-break space as a space: a query's space matches
// both, on either side of the words beside it.
TEST_F(Search, AQuerysSpaceMatchesANoBreakSpace) {
  const std::string no_break = "\xC2\xA0";
  const std::string before = "대한 대한 대한";
  const std::string between = no_break + "민국 민국";
  const std::string text = before + between + no_break + "대한 대한민국";
  open(text, SourceEncoding::kUtf8);
  ASSERT_TRUE(search_set_query("대한 민국"));
  const auto first = static_cast<int32_t>(before.size() - std::string("대한").size());
  EXPECT_EQ(search_forward(0, size_, nullptr), first);
  EXPECT_EQ(search_backward(size_, size_, nullptr), first);
  ASSERT_TRUE(search_set_query("민국 대한"));
  const auto second = static_cast<int32_t>(before.size() + between.size() - std::string("민국").size());
  EXPECT_EQ(search_forward(0, size_, nullptr), second);
  EXPECT_EQ(search_backward(size_, size_, nullptr), second);
}

// Going back, a block begins at the character start before its size: here one byte
// before, and its tail ends inside a character, every other one read as two bytes.
TEST_F(Search, ReadsABlockThatBeginsInsideACharacterWhole) {
  const std::string alpha = "\xCE\xB1";  // two bytes in UTF-8 and in KS X 1001
  const int32_t before = 256 * 1024 + 202;
  std::string text = "x";
  for (const auto& [piece, count] : {std::pair{alpha, 128 * 1024}, {"y", 1}, {alpha, 150}, {"z", 1}, {alpha, 500}}) {
    text += repeat(piece, static_cast<std::size_t>(count));
  }
  open(text, SourceEncoding::kUtf8);
  ASSERT_TRUE(search_set_query(alpha.c_str()));
  EXPECT_EQ(search_backward(before, size_, nullptr), before - 2);
  EXPECT_EQ(search_forward(0, size_, nullptr), 1);
}

TEST_F(Search, RefusesAnEmptyQueryAndKeepsTheLastOne) {
  open("abc", SourceEncoding::kEucKr);
  ASSERT_TRUE(search_set_query("c"));
  EXPECT_FALSE(search_set_query(""));
  EXPECT_FALSE(search_set_query(repeat("a", kQueryMaxBytes + 1).c_str()));
  EXPECT_EQ(search_forward(0, size_, nullptr), 2);
}

TEST_F(Search, AWatchThatSaysStopEndsTheSearch) {
  open(repeat("abcdefgh", 200000), SourceEncoding::kEucKr);
  ASSERT_TRUE(search_set_query("xyz"));
  int calls = 0;
  static int* counter = nullptr;
  counter = &calls;
  const SearchWatch stop_at_once = [](int64_t done, int64_t total) {
    ++*counter;
    EXPECT_LT(done, total);
    return false;
  };
  EXPECT_EQ(search_forward(0, size_, stop_at_once), kSearchStopped);
  EXPECT_EQ(search_backward(size_, size_, stop_at_once), kSearchStopped);
  EXPECT_EQ(calls, 2);
}

// The text a search reads in blocks is the text the pages read, byte for byte, with
// each byte's source offset, from any character start and cut anywhere.
TEST_F(Search, ReadsTheDocumentsTextInBlocksAsThePagesReadIt) {
  std::mt19937 rng(5);
  for (SourceEncoding encoding : kEncodings) {
    const Transcoding reference = transcode_reference(random_korean_text(3, 20000, encoding), encoding, false);
    open(reference.source, encoding);
    std::vector<uint8_t> bytes(reference.source.size() + 2);
    std::vector<int32_t> sources(reference.source.size() + 2);
    for (int cut = 0; cut < 20; ++cut) {
      const std::size_t first = std::uniform_int_distribution<std::size_t>(0, reference.places.size() - 1)(rng);
      if (reference.places[first].skip != 0 || (first > 0 && reference.places[first - 1].source == reference.places[first].source)) continue;
      const int32_t from = reference.places[first].source;
      const int32_t until = std::uniform_int_distribution<int32_t>(from, size_)(rng);
      const int32_t length = document_read_text(from, until, bytes.data(), sources.data());
      std::size_t end = first;
      while (end < reference.places.size() && reference.places[end].source < until) ++end;
      SCOPED_TRACE(std::string(iconv_name(encoding)) + " from " + std::to_string(from) + " until " + std::to_string(until));
      ASSERT_EQ(static_cast<std::size_t>(length), end - first);
      EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + length), reference.text.substr(first, end - first));
      if (encoding == SourceEncoding::kEucKr) continue;
      for (int32_t i = 0; i < length; ++i) ASSERT_EQ(sources[static_cast<std::size_t>(i)], reference.places[first + static_cast<std::size_t>(i)].source) << i;
    }
  }
}

TEST_F(Search, RepeatedSearchesFindWhatAPlainScanFinds) {
  std::mt19937 rng(22);
  for (SourceEncoding encoding : kEncodings) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      const std::vector<TextCharacter> characters = random_korean_text(seed, 6000, encoding);
      const Transcoding reference = transcode_reference(characters, encoding, false);
      open(reference.source, encoding);
      const std::vector<std::size_t> starts = hanread_test::unit_starts(reference.text);
      std::vector<int32_t> character_starts;
      for (std::size_t s : starts) character_starts.push_back(reference.places[s].source);
      character_starts.push_back(size_);
      auto after = [&](int32_t at) { return *std::upper_bound(character_starts.begin(), character_starts.end(), at); };
      for (int q = 0; q < 12; ++q) {
        std::string query;
        std::string utf8;
        if (!hanread_test::random_query(rng, reference.text, starts, &query, &utf8)) continue;
        SCOPED_TRACE(std::string(iconv_name(encoding)) + " seed " + std::to_string(seed) + " query " + utf8);
        std::vector<int32_t> expected;
        for (std::size_t s : starts) {
          if (hanread_test::naive_matches_at(reference.text, s, query)) expected.push_back(reference.places[s].source);
        }
        ASSERT_TRUE(search_set_query(utf8.c_str()));
        EXPECT_EQ(all_forward(after), expected);
        EXPECT_EQ(all_backward(), std::vector<int32_t>(expected.rbegin(), expected.rend()));
      }
    }
  }
}

// KS X 1001 characters of every kind, each with its EUC-KR and its UTF-8 form, the
// latter read back as the former.
struct KsCharacter {
  std::string euc_kr;
  std::string utf8;
};

std::vector<KsCharacter> ks_characters(uint8_t first_lead, uint8_t last_lead) {
  std::vector<KsCharacter> characters;
  const iconv_t converter = iconv_open("UTF-8", "EUC-KR");
  for (int lead = first_lead; lead <= last_lead; ++lead) {
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      char code[] = {static_cast<char>(lead), static_cast<char>(trail)};
      char utf8[8];
      char* in = code;
      char* out = utf8;
      std::size_t in_left = sizeof code;
      std::size_t out_left = sizeof utf8;
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
      if (iconv(converter, &in, &in_left, &out, &out_left) == 0) {
        characters.push_back(KsCharacter{std::string(code, sizeof code), std::string(utf8, out)});
      }
    }
  }
  iconv_close(converter);
  // Read back as a converted document reads them, all of them the codes they came from.
  std::string all_utf8;
  std::string all_euc_kr;
  for (const KsCharacter& character : characters) {
    all_utf8 += character.utf8;
    all_euc_kr += character.euc_kr;
  }
  std::vector<uint8_t> read(all_euc_kr.size());
  const int32_t length = document_ks_text_of(all_utf8.c_str(), read.data(), static_cast<int32_t>(read.size()));
  EXPECT_EQ(std::string(read.begin(), read.begin() + std::max(0, length)), all_euc_kr);
  return characters;
}

// The same text in EUC-KR and in UTF-8, with the source offset of every character in
// each and the text's end.
struct TwinDocuments {
  std::string euc_kr;
  std::string utf8;
  std::vector<int32_t> euc_kr_offsets;
  std::vector<int32_t> utf8_offsets;
};

TwinDocuments twin_documents(uint32_t seed, std::size_t count) {
  // Syllables, Hanja, jamo, and symbols, Greek and Cyrillic (two bytes in UTF-8).
  const std::vector<KsCharacter> pools[] = {ks_characters(0xB0, 0xC8), ks_characters(0xCA, 0xFD), ks_characters(0xA4, 0xA4),
                                            ks_characters(0xA1, 0xA5), ks_characters(0xAC, 0xAC)};
  const std::string ascii = "aAbBcCdeEfghHiklmnNopPrsStTuxyz0123456789.,;:-()  ";
  std::mt19937 rng(seed);
  // Each pool, then ASCII, LF and CR.
  std::discrete_distribution<int> kind({55, 10, 3, 2, 2, 24, 2, 2});
  TwinDocuments twins;
  for (std::size_t c = 0; c < count; ++c) {
    twins.euc_kr_offsets.push_back(static_cast<int32_t>(twins.euc_kr.size()));
    twins.utf8_offsets.push_back(static_cast<int32_t>(twins.utf8.size()));
    const int k = kind(rng);
    if (k < 5) {
      const std::vector<KsCharacter>& pool = pools[k];
      const KsCharacter& drawn = pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng)];
      twins.euc_kr += drawn.euc_kr;
      twins.utf8 += drawn.utf8;
      continue;
    }
    const std::string character =
        k == 5 ? std::string(1, ascii[std::uniform_int_distribution<std::size_t>(0, ascii.size() - 1)(rng)])
               : k == 6 ? "\n" : "\r";
    twins.euc_kr += character;
    twins.utf8 += character;
  }
  twins.euc_kr_offsets.push_back(static_cast<int32_t>(twins.euc_kr.size()));
  twins.utf8_offsets.push_back(static_cast<int32_t>(twins.utf8.size()));
  return twins;
}

// Documents of several blocks, most of whose UTF-8 bytes a search passes over without
// converting them: the same matches, at the same characters, in the same order.
TEST_F(Search, AUtf8DocumentFindsWhatItsEucKrFormFinds) {
  const TwinDocuments twins = twin_documents(7, 320000);
  const std::vector<std::size_t> starts = hanread_test::unit_starts(twins.euc_kr);
  std::mt19937 rng(3);
  int queries = 0;
  for (int draw = 0; draw < 200 && queries < 10; ++draw) {
    std::string query;
    std::string utf8;
    // Longer than the run the filter tests whole, so that units lie beside it.
    if (!hanread_test::random_query(rng, twins.euc_kr, starts, &query, &utf8, 6)) continue;
    std::vector<int32_t> expected;
    for (std::size_t s : starts) {
      if (hanread_test::naive_matches_at(twins.euc_kr, s, query)) expected.push_back(static_cast<int32_t>(s));
    }
    if (expected.size() > 40) continue;  // each match costs a converted block
    ++queries;
    SCOPED_TRACE("query " + utf8);
    ASSERT_TRUE(search_set_query(utf8.c_str()));
    std::vector<int32_t> found[2];
    std::vector<int32_t> found_back[2];
    for (int utf8_form = 0; utf8_form < 2; ++utf8_form) {
      const std::vector<int32_t>& offsets = utf8_form ? twins.utf8_offsets : twins.euc_kr_offsets;
      open(utf8_form ? twins.utf8 : twins.euc_kr, utf8_form ? SourceEncoding::kUtf8 : SourceEncoding::kEucKr);
      const auto character_at = [&](int32_t at) {
        const auto found_at = std::lower_bound(offsets.begin(), offsets.end(), at);
        EXPECT_EQ(*found_at, at);
        return static_cast<int32_t>(found_at - offsets.begin());
      };
      const auto after = [&](int32_t at) { return offsets[static_cast<std::size_t>(character_at(at)) + 1]; };
      for (int32_t at : all_forward(after)) found[utf8_form].push_back(character_at(at));
      for (int32_t at : all_backward()) found_back[utf8_form].push_back(character_at(at));
    }
    std::vector<int32_t> expected_characters;
    for (int32_t at : expected) {
      expected_characters.push_back(static_cast<int32_t>(
          std::lower_bound(twins.euc_kr_offsets.begin(), twins.euc_kr_offsets.end(), at) - twins.euc_kr_offsets.begin()));
    }
    EXPECT_EQ(found[0], expected_characters);
    EXPECT_EQ(found[1], found[0]);
    EXPECT_EQ(found_back[0], std::vector<int32_t>(expected_characters.rbegin(), expected_characters.rend()));
    EXPECT_EQ(found_back[1], found_back[0]);
  }
  EXPECT_EQ(queries, 10);
}

}  // namespace
