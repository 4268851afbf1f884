// Bytes a terminal sends, read by libtermkey as the back-end reads them, must come out
// as the BIOS words of the PC keyboard.
#include "platform/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct KeyCase {
  const char* name;
  const char* bytes;
  uint16_t word;
};

constexpr KeyCase kKeyCases[] = {
    {"Up", "\033[A", 0x4800},
    {"Down", "\033[B", 0x5000},
    {"Right", "\033[C", 0x4D00},
    {"Left", "\033[D", 0x4B00},
    {"Home", "\033[1~", 0x4700},
    {"HomeXterm", "\033[H", 0x4700},
    {"End", "\033[4~", 0x4F00},
    {"EndXterm", "\033[F", 0x4F00},
    {"PageUp", "\033[5~", 0x4900},
    {"PageDown", "\033[6~", 0x5100},
    {"Insert", "\033[2~", 0x5200},
    {"Delete", "\033[3~", 0x5300},
    {"F1", "\033OP", 0x3B00},
    {"F4", "\033OS", 0x3E00},
    {"F5", "\033[15~", 0x3F00},
    {"F10", "\033[21~", 0x4400},
    {"F11", "\033[23~", 0x8500},
    {"F12", "\033[24~", 0x8600},
    {"Enter", "\r", 0x1C0D},
    {"Tab", "\t", 0x0F09},
    {"ShiftTab", "\033[Z", 0x0F00},
    {"BackspaceAsDel", "\x7f", 0x0E08},
    {"Space", " ", 0x3920},
    {"LowerA", "a", 0x1E61},
    {"UpperA", "A", 0x1E41},
    {"LowerZ", "z", 0x2C7A},
    {"Digit1", "1", 0x0231},
    {"Digit0", "0", 0x0B30},
    {"Bang", "!", 0x0221},
    {"Tilde", "~", 0x297E},
    {"Backslash", "\\", 0x2B5C},
    {"Slash", "/", 0x352F},
    {"Quote", "\"", 0x2822},
    {"CtrlCQuits", "\x03", 0x011B},
    {"CtrlA", "\x01", 0x1E01},
    {"AltX", "\033x", 0x2D00},
    {"KeypadEnter", "\033OM", 0x1C0D},
};

class TerminalKeys : public ::testing::TestWithParam<KeyCase> {};

// libtermkey on an abstract xterm: the same decoding as on a real one, fed by hand.
uint16_t word_of(const char* bytes, bool force) {
  TermKey* keys = termkey_new_abstract("xterm", kTerminalKeyFlags);
  termkey_push_bytes(keys, bytes, std::strlen(bytes));
  TermKeyKey key;
  TermKeyResult result = termkey_getkey(keys, &key);
  if (result == TERMKEY_RES_AGAIN && force) result = termkey_getkey_force(keys, &key);
  const uint16_t word = result == TERMKEY_RES_KEY ? terminal_key_to_bios_word(key) : 0xFFFF;
  termkey_destroy(keys);
  return word;
}

TEST_P(TerminalKeys, ComesOutAsTheBiosWord) {
  const KeyCase& key = GetParam();
  EXPECT_EQ(word_of(key.bytes, false), key.word) << key.name;
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalKeys, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(TerminalKeys, LoneEscIsEscOnceTheWaitIsOver) {
  EXPECT_EQ(word_of("\033", false), 0xFFFF) << "a lone Esc may begin a sequence";
  EXPECT_EQ(word_of("\033", true), 0x011B);
}

// What the PC keyboard cannot type comes as typed text, its character set aside.
TEST(TerminalKeys, CharactersBeyondAsciiAreTypedText) {
  EXPECT_EQ(word_of("\xea\xb0\x80", false), kBiosTypedText);  // U+AC00, a Hangul syllable
  EXPECT_EQ(bios_typed_character(), 0xAC00u);
  EXPECT_EQ(word_of("\xc3\xa9", false), kBiosTypedText);  // e acute
  EXPECT_EQ(bios_typed_character(), 0xE9u);
}

}  // namespace
