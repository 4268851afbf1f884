/*
 * Turns key tokens into 16-bit key words and plays a stored list of them back one at a time.
 * key_script_parse splits text at white space and hands each token to key_token_word, which tries
 * typed text, then a single ASCII character, a key name and last a raw hex word.
 * key_script_install moves the parsed lists into state shared by the whole process, and
 * key_script_next and key_script_next_if advance one position through it.
 */
#include "platform/key_script.h"

#include <cctype>
#include <cstddef>

#include "platform/bios.h"

namespace {

struct NamedKey {
  const char* name;
  uint16_t word;
};

// Standard PC scan codes: scan code << 8 | ASCII code.
constexpr NamedKey kNamedKeys[] = {
    {"esc", kBiosKeyEsc},     {"enter", kBiosKeyEnter},       {"space", kBiosKeySpace},
    {"up", kBiosKeyUp},       {"down", kBiosKeyDown},         {"home", kBiosKeyHome},
    {"end", kBiosKeyEnd},     {"pgup", kBiosKeyPageUp},       {"pgdn", kBiosKeyPageDown},
    {"left", kBiosKeyLeft},   {"right", kBiosKeyRight},       {"tab", kBiosKeyTab},
    {"backspace", kBiosKeyBackspace},
    {"f1", bios_function_key(1)}, {"f2", bios_function_key(2)}, {"f3", bios_function_key(3)},
    {"f4", bios_function_key(4)}, {"f5", bios_function_key(5)}, {"f6", bios_function_key(6)},
    {"f7", bios_function_key(7)}, {"f8", bios_function_key(8)}, {"f9", bios_function_key(9)},
    {"f10", bios_function_key(10)},
};

constexpr std::size_t kMaxHexDigits = 4;
constexpr const char* kHexPrefix = "0x";

std::string lower_case(const std::string& text) {
  std::string lowered = text;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

// Takes the prefix and one to four hex digits in either case, so "0x1c0D" gives 0x1C0D; *word is
// left alone on failure.
bool parse_raw_word(const std::string& token, uint16_t* word) {
  if (token.size() <= 2 || token.size() > 2 + kMaxHexDigits || lower_case(token.substr(0, 2)) != kHexPrefix) {
    return false;
  }
  uint16_t value = 0;
  for (std::size_t i = 2; i < token.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(token[i]);
    if (!std::isxdigit(c)) return false;
    const int digit = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
    value = static_cast<uint16_t>(value << 4 | digit);
  }
  *word = value;
  return true;
}

std::vector<uint16_t> script;
std::vector<uint32_t> script_characters;
std::size_t script_next = 0;
bool script_active = false;

constexpr unsigned char kAsciiEnd = 0x80;

// The one character of UTF-8 text, or 0 when it holds more, less or no UTF-8.
uint32_t only_utf8_character(const std::string& text) {
  const auto lead = static_cast<unsigned char>(text.empty() ? 0 : text[0]);
  // ASCII and stray continuation bytes get length 0, and so do 0xC0 and 0xC1, which could only
  // begin an overlong form.
  const std::size_t length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead >= 0xF5 || text.size() != length) return 0;
  // The mask strips the length marker: 0x1F for two bytes, 0x0F for three, 0x07 for four. C3 A9
  // starts as 3 and becomes 3 << 6 | 0x29 = 0xE9.
  uint32_t c = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != kAsciiEnd) return 0;
    c = c << 6 | (byte & 0x3F);
  }
  // The smallest character that needs each length, indexed by length: E0 80 80 decodes to 0, below
  // 0x800, and is refused as overlong.
  const uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
  return c < shortest[length] || surrogate || c > 0x10FFFF ? 0 : c;
}

}  // namespace

uint32_t key_token_character(const std::string& token) { return only_utf8_character(token); }

bool key_token_word(const std::string& token, uint16_t* word) {
  // The word is the same for all typed text, so the character itself has to be fetched separately
  // with key_token_character.
  if (key_token_character(token) != 0) {
    *word = kBiosTypedText;
    return true;
  }
  if (token.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(token[0]);
    if (!std::isprint(c) || c > 0x7E) return false;
    *word = c;
    return true;
  }
  const std::string lowered = lower_case(token);
  for (const NamedKey& key : kNamedKeys) {
    if (lowered == key.name) {
      *word = key.word;
      return true;
    }
  }
  return parse_raw_word(token, word);
}

bool key_script_parse(const char* script_text, std::vector<uint16_t>* keys, std::string* bad_token,
                      std::vector<uint32_t>* characters) {
  keys->clear();
  if (characters != nullptr) characters->clear();
  // Tokens are separated by white space, as the C locale knows it.
  for (const char* p = script_text; *p != '\0';) {
    if (std::isspace(static_cast<unsigned char>(*p))) {
      ++p;
      continue;
    }
    const char* start = p;
    while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    const std::string token(start, p);
    uint16_t word = 0;
    if (!key_token_word(token, &word)) {
      *bad_token = token;
      return false;
    }
    keys->push_back(word);
    if (characters != nullptr) characters->push_back(key_token_character(token));
  }
  return true;
}

void key_script_install(std::vector<uint16_t> keys, std::vector<uint32_t> characters) {
  script = std::move(keys);
  script_characters = std::move(characters);
  // Pads a short or omitted character list with 0, so that one index serves both vectors in
  // key_script_next.
  script_characters.resize(script.size());
  script_next = 0;
  script_active = true;
}

bool key_script_active() { return script_active; }

uint16_t key_script_next() {
  if (script_next >= script.size()) return kBiosKeyEsc;
  // Sets the character before the index moves on, so it belongs to the word being returned; 0 for
  // keys that are not typed text.
  bios_set_typed_character(script_characters[script_next]);
  return script[script_next++];
}

bool key_script_next_if(uint16_t word) {
  // A script that has run out matches nothing here, not even Esc, unlike key_script_next.
  if (script_next >= script.size() || script[script_next] != word) return false;
  ++script_next;
  return true;
}
