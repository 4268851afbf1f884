#include "korean_text.h"

#include <glib.h>

#include <random>

#include "tests/common/ks_text.h"

namespace {

constexpr uint8_t kKsFirst = 0xA1;

const char* const kByteOrderMarks[] = {"", "", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};

// Byte sequences that no decoder of the encoding takes, whatever comes after them.
std::vector<std::string> broken_sequences(SourceEncoding encoding) {
  switch (encoding) {
    case SourceEncoding::kUtf8:
      // a byte that never occurs, an overlong '/', a cut syllable, an encoded surrogate
      return {"\xFF", "\xC0\xAF", "\xED\x95", "\xED\xA0\x80"};
    case SourceEncoding::kUtf16Le:
      return {std::string("\x00\xDC", 2)};  // a low surrogate alone
    case SourceEncoding::kUtf16Be:
      return {std::string("\xDC\x00", 2)};
    case SourceEncoding::kCp949:
      return {"\x80", "\xFF"};
    case SourceEncoding::kEucKr:
      break;
  }
  return {};
}

std::string ks_character(uint8_t lead, uint8_t trail) { return hanread_test::ks_code_in("UTF-8", lead, trail); }

std::string utf8_of(gunichar c) {
  char bytes[8];
  return std::string(bytes, static_cast<std::size_t>(g_unichar_to_utf8(c, bytes)));
}

int pick(std::mt19937& rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

// One piece of text: a character or a run of them.
void append_piece(std::mt19937& rng, SourceEncoding encoding, std::vector<TextCharacter>* text) {
  auto add = [&](const std::string& utf8) {
    std::string ignored;
    if (!utf8.empty() && convert(utf8, iconv_name(encoding), &ignored)) {
      text->push_back(TextCharacter{utf8, false});
    }
  };
  switch (pick(rng, 0, 19)) {
    case 0: add("\r"); add("\n"); break;
    case 1: add("\n"); break;
    case 2: add("\r"); break;
    case 3: case 4: case 5:  // Hangul of KS X 1001
      add(ks_character(static_cast<uint8_t>(pick(rng, 0xB0, 0xC8)), static_cast<uint8_t>(pick(rng, kKsFirst, 0xFE))));
      break;
    case 6:  // any Hangul syllable
      add(utf8_of(static_cast<gunichar>(0xAC00 + pick(rng, 0, 11171))));
      break;
    case 7:  // Hanja
      add(ks_character(static_cast<uint8_t>(pick(rng, 0xCA, 0xFD)), static_cast<uint8_t>(pick(rng, kKsFirst, 0xFE))));
      break;
    case 8:  // a symbol of KS X 1001
      add(ks_character(static_cast<uint8_t>(pick(rng, 0xA1, 0xAC)), static_cast<uint8_t>(pick(rng, kKsFirst, 0xFE))));
      break;
    case 9: {  // a long paragraph without a break, of syllables or letters
      const int length = pick(rng, 100, 1200);
      const bool syllables = rng() % 2 == 0;
      for (int i = 0; i < length; ++i) {
        add(syllables ? ks_character(static_cast<uint8_t>(pick(rng, 0xB0, 0xC8)), static_cast<uint8_t>(pick(rng, kKsFirst, 0xFE)))
                      : std::string(1, static_cast<char>(pick(rng, 0x21, 0x7E))));
      }
      break;
    }
    case 10: {  // what KS X 1001 lacks, and a NUL
      const gunichar kinds[] = {0x1F600, 0x4E02, 0xE9, 0xA0, 0x0, 0x85, 0xFEFF, 0xFF21, 0x20A9};
      add(utf8_of(kinds[pick(rng, 0, static_cast<int>(std::size(kinds)) - 1)]));
      break;
    }
    case 11: {
      const std::vector<std::string> broken = broken_sequences(encoding);
      if (!broken.empty()) text->push_back(TextCharacter{broken[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(broken.size()) - 1))], true});
      break;
    }
    default: {  // a few ASCII words
      const int length = pick(rng, 1, 30);
      for (int i = 0; i < length; ++i) add(std::string(1, static_cast<char>(rng() % 6 == 0 ? ' ' : pick(rng, 0x21, 0x7E))));
      break;
    }
  }
}

// The KS C 5601 reading of one character.
std::string ks_reading(const TextCharacter& character) {
  if (character.broken) return std::string(character.utf8.size(), '?');
  const gunichar c = g_utf8_get_char(character.utf8.c_str());
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  if (c == 0xA0) return " ";
  std::string code;
  if (convert(character.utf8, "EUC-KR", &code) && code.size() == 2 && static_cast<uint8_t>(code[0]) >= kKsFirst &&
      static_cast<uint8_t>(code[1]) >= kKsFirst) {
    return code;
  }
  return g_unichar_iswide(c) ? "\xC9\xA1" : "?";
}

}  // namespace

const char* iconv_name(SourceEncoding encoding) {
  switch (encoding) {
    case SourceEncoding::kUtf8: return "UTF-8";
    case SourceEncoding::kUtf16Le: return "UTF-16LE";
    case SourceEncoding::kUtf16Be: return "UTF-16BE";
    case SourceEncoding::kCp949: return "CP949";
    case SourceEncoding::kEucKr: break;
  }
  return "EUC-KR";
}

DocumentEncoding forced_setting(SourceEncoding encoding) {
  switch (encoding) {
    case SourceEncoding::kCp949: return DocumentEncoding::kCp949;
    case SourceEncoding::kUtf8: return DocumentEncoding::kUtf8;
    case SourceEncoding::kUtf16Le: return DocumentEncoding::kUtf16Le;
    case SourceEncoding::kUtf16Be: return DocumentEncoding::kUtf16Be;
    case SourceEncoding::kEucKr: break;
  }
  return DocumentEncoding::kEucKr;
}

bool convert(const std::string& utf8, const char* charset, std::string* out) {
  return hanread_test::convert_text(utf8, "UTF-8", charset, out);
}

std::vector<TextCharacter> random_korean_text(uint32_t seed, std::size_t characters, SourceEncoding encoding) {
  std::mt19937 rng(seed);
  std::vector<TextCharacter> text;
  while (text.size() < characters) append_piece(rng, encoding, &text);
  return text;
}

std::vector<TextCharacter> random_cp949_text_without_ascii(uint32_t seed, std::size_t characters, NoAsciiCp949 kind) {
  // Rows of KS X 1001 symbols that hold a code at every column of the Hangul leads.
  const uint8_t kFullSymbolRows[] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA6, 0xA7, 0xA9, 0xAA, 0xAB};
  std::mt19937 rng(seed);
  std::vector<TextCharacter> text;
  if (kind.odd) text.push_back(TextCharacter{"\x80", true});
  while (text.size() < characters) {
    const bool sure = kind.sure_start_every > 0 && pick(rng, 1, kind.sure_start_every) == 1;
    const int piece = kind.shifted_valid ? 3 : pick(rng, 0, 9);
    uint8_t lead = static_cast<uint8_t>(pick(rng, 0xB0, 0xC8));  // Hangul of KS X 1001
    uint8_t trail = static_cast<uint8_t>(pick(rng, kKsFirst, 0xFE));
    if (kind.shifted_valid) trail = kFullSymbolRows[pick(rng, 0, static_cast<int>(std::size(kFullSymbolRows)) - 1)];
    if (sure) {  // a trail below the KS X 1001 range that no lead takes
      lead = static_cast<uint8_t>(pick(rng, 0x81, 0xC5));
      trail = static_cast<uint8_t>(pick(rng, 0x41, 0x5A));
    } else if (piece == 0) {  // Hanja
      lead = static_cast<uint8_t>(pick(rng, 0xCA, 0xFD));
    } else if (piece == 1) {  // symbols
      lead = static_cast<uint8_t>(pick(rng, 0xA1, 0xAC));
    } else if (piece == 2) {  // Hangul only CP949 has, of trails from 0x81 on
      lead = static_cast<uint8_t>(pick(rng, 0x81, 0xC5));
      trail = static_cast<uint8_t>(pick(rng, 0x81, lead <= 0xA0 ? 0xFE : 0xA0));
    }
    std::string utf8;
    const std::string code = {static_cast<char>(lead), static_cast<char>(trail)};
    if (hanread_test::convert_text(code, "CP949", "UTF-8", &utf8) && !utf8.empty()) text.push_back(TextCharacter{utf8, false});
  }
  return text;
}

std::vector<TextCharacter> utf8_characters(const std::string& utf8) {
  std::vector<TextCharacter> characters;
  for (const char* p = utf8.c_str(); p < utf8.c_str() + utf8.size();) {
    const char* next = g_utf8_next_char(p);
    characters.push_back(TextCharacter{std::string(p, next), false});
    p = next;
  }
  return characters;
}

Transcoding transcode_reference(const std::vector<TextCharacter>& characters, SourceEncoding encoding, bool bom) {
  Transcoding result;
  if (bom) result.source = kByteOrderMarks[static_cast<int>(encoding)];
  for (const TextCharacter& character : characters) {
    std::string bytes;
    if (character.broken) {
      bytes = character.utf8;
    } else {
      convert(character.utf8, iconv_name(encoding), &bytes);
    }
    const std::string reading = encoding == SourceEncoding::kEucKr ? bytes : ks_reading(character);
    const auto offset = static_cast<int32_t>(result.source.size());
    for (std::size_t i = 0; i < reading.size(); ++i) {
      // A '?' for each byte skipped stands at that byte; UTF-16 skips whole code units.
      const bool utf16 = encoding == SourceEncoding::kUtf16Le || encoding == SourceEncoding::kUtf16Be;
      const bool per_byte = (character.broken && !utf16) || encoding == SourceEncoding::kEucKr;
      result.places.push_back(per_byte ? TextPlace{offset + static_cast<int32_t>(i), 0}
                                       : TextPlace{offset, static_cast<int16_t>(i)});
    }
    result.text += reading;
    result.source += bytes;
  }
  return result;
}
