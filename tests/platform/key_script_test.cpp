/*
 * Checks how a key script's text becomes BIOS key words and how the installed script plays them
 * back. key_token_word handles one token; key_script_parse splits a text and converts its tokens
 * into words, with a parallel list of characters on request. key_script_install then takes those
 * lists, and key_script_next hands out one word per call.
 */
#include "platform/key_script.h"

#include "platform/bios.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;

struct Token {
  const char* text;
  uint16_t word;
};

// A BIOS word has the scan code in its high byte and the character in its low byte: esc is 0x01
// and 0x1B, while up has no character and ends in 00. A single character gives its own code under
// a zero scan code, so "7" is 0x0037, and its case counts, unlike that of a key's name.
const Token kTokens[] = {
    {"esc", 0x011B},   {"enter", 0x1C0D}, {"space", 0x3920}, {"up", 0x4800},    {"down", 0x5000},
    {"home", 0x4700},  {"end", 0x4F00},   {"pgup", 0x4900},  {"pgdn", 0x5100},  {"left", 0x4B00},
    {"right", 0x4D00}, {"tab", 0x0F09},   {"backspace", 0x0E08},
    {"f1", 0x3B00},    {"f2", 0x3C00},    {"f5", 0x3F00},    {"f9", 0x4300},    {"f10", 0x4400},
    {"ESC", 0x011B},   {"PgDn", 0x5100},
    {"a", 0x0061},     {"Z", 0x005A},     {"~", 0x007E},     {"!", 0x0021},     {"7", 0x0037},
    {"0x011B", 0x011B}, {"0x1", 0x0001},  {"0X4800", 0x4800}, {"0xffff", 0xFFFF}, {"0x0000", 0x0000},
};

// Two characters beyond ASCII, a cut sequence, an overlong one and an encoded
// surrogate are no typed text.
const char* const kInvalidTokens[] = {"0x",       "0x12345", "0xG1",        "f11",          "f0",
                                      "pageup",   "\x01",    "\x7F",        "\xC3\xA9\xC3\xA9", "\xC3",
                                      "\xC0\xAF", "\xED\xA0\x80", "escape", "-1"};

TEST(KeyScript, EveryTokenGivesItsBiosWord) {
  for (const Token& token : kTokens) {
    // No row expects this value, so a call that returned true without storing a word would be
    // noticed.
    uint16_t word = 0xDEAD;
    EXPECT_TRUE(key_token_word(token.text, &word)) << token.text;
    EXPECT_EQ(word, token.word) << token.text;
  }
}

TEST(KeyScript, RefusesWhatIsNoToken) {
  for (const char* text : kInvalidTokens) {
    uint16_t word = 0;
    EXPECT_FALSE(key_token_word(text, &word)) << text;
  }
}

// One character beyond ASCII is typed text; the script hands its character over with
// its word.
TEST(KeyScript, TypesACharacterBeyondAsciiAsText) {
  std::vector<uint16_t> keys;
  std::vector<uint32_t> characters;
  std::string bad;
  ASSERT_TRUE(key_script_parse("/ \xEB\x8C\x80 \xC3\xA9 \xF0\x9F\x98\x80 enter", &keys, &bad, &characters));
  EXPECT_THAT(keys, ElementsAre('/', kBiosTypedText, kBiosTypedText, kBiosTypedText, 0x1C0D));
  // The list runs parallel to keys, with 0 for words that are not typed text. It needs 32 bits:
  // 0x1F600 would not fit in a key word.
  EXPECT_THAT(characters, ElementsAre(0u, 0xB300u, 0xE9u, 0x1F600u, 0u));
  key_script_install(keys, characters);
  std::vector<uint32_t> typed;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The character is fetched right after its word, before the next call moves the script on.
    if (key_script_next() == kBiosTypedText) typed.push_back(bios_typed_character());
  }
  EXPECT_THAT(typed, ElementsAre(0xB300u, 0xE9u, 0x1F600u));
}

TEST(KeyScript, SplitsOnAnyWhitespace) {
  std::vector<uint16_t> keys;
  std::string bad;
  ASSERT_TRUE(key_script_parse("  down\tup\n\nq  0x4700 ", &keys, &bad));
  EXPECT_THAT(keys, ElementsAre(0x5000, 0x4800, 0x0071, 0x4700));
  // keys still holds four words from the parse above, so an empty text must clear the list rather
  // than leave it.
  ASSERT_TRUE(key_script_parse("", &keys, &bad));
  EXPECT_TRUE(keys.empty());
}

TEST(KeyScript, NamesTheBadToken) {
  std::vector<uint16_t> keys;
  std::string bad;
  EXPECT_FALSE(key_script_parse("down pagedown esc", &keys, &bad));
  EXPECT_EQ(bad, "pagedown");
}

TEST(KeyScript, EndsInEscOnceRunOut) {
  key_script_install({0x5000, 0x0061});
  EXPECT_TRUE(key_script_active());
  EXPECT_EQ(key_script_next(), 0x5000);
  EXPECT_EQ(key_script_next(), 0x0061);
  EXPECT_EQ(key_script_next(), 0x011B);
  // Asked again after the end, the script still answers Esc, so a loop that waits for Esc can
  // finish.
  EXPECT_EQ(key_script_next(), 0x011B);
}

}  // namespace
