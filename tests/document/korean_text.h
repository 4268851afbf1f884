// Korean text as a list of characters, written in any encoding with iconv, and the
// KS C 5601 text it must read as: the reference the transcoding tests compare with.
// The reference is made one character at a time from the start, so it shares neither
// the program's tables nor its way of finding character starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/document.h"

// One character of a document: its UTF-8 form, or for a broken one, the bytes that
// stand in the source for it (written as they are).
struct TextCharacter {
  std::string utf8;
  bool broken;
};

// A source file and its KS C 5601 reading: every byte of text comes with the source
// offset of its character, and skip 1 for the second byte of a two-byte code.
struct Transcoding {
  std::string source;
  std::string text;
  std::vector<TextPlace> places;
};

// iconv's name of an encoding.
const char* iconv_name(SourceEncoding encoding);

// The setting that reads a document in the encoding whatever its bytes.
DocumentEncoding forced_setting(SourceEncoding encoding);

// Converts UTF-8 text to the charset; false when a character has no code there.
bool convert(const std::string& utf8, const char* charset, std::string* out);

// Random Korean text: Hangul in and outside KS X 1001, Hanja, symbols, ASCII words, CR,
// LF and CR LF, long wrapped paragraphs, and now and then an emoji, a narrow letter
// KS X 1001 lacks, a no-break space, a NUL and a byte sequence the encoding cannot
// decode. Only characters the encoding can hold are drawn.
std::vector<TextCharacter> random_korean_text(uint32_t seed, std::size_t characters, SourceEncoding encoding);

// Random CP949 text without one ASCII byte, every byte of it one that may lead a pair
// and trail one: Hangul in and outside KS X 1001, Hanja and symbols; or, when
// shifted_valid, Hangul alone whose bytes read a byte later are symbols, so that both
// pairings decode. About every `sure_start_every` characters (never when 0) comes a
// syllable of CP949's own whose trail cannot lead a pair: the next character surely
// begins after it. When odd, the text begins with a byte that cannot be decoded, which
// puts every character after it an odd distance from the start.
struct NoAsciiCp949 {
  int sure_start_every;
  bool shifted_valid;
  bool odd;
};
std::vector<TextCharacter> random_cp949_text_without_ascii(uint32_t seed, std::size_t characters, NoAsciiCp949 kind);

// The characters of UTF-8 text, cut at character starts.
std::vector<TextCharacter> utf8_characters(const std::string& utf8);

// Writes the characters in the encoding (after the byte-order mark when bom) and
// gives the KS C 5601 text it reads as.
Transcoding transcode_reference(const std::vector<TextCharacter>& characters, SourceEncoding encoding, bool bom);
