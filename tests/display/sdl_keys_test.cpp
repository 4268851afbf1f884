/*
 * Checks how sdl_key_to_bios_word turns an SDL scancode and a modifier mask into one 16-bit key
 * word, or into kNoBiosKey when the press gives none. A table pins exact words for single keys and
 * modifier mixes, a second list compares the result with what key_token_word reads from a key
 * script, and a sweep over a run of scancodes checks rules that hold for whole groups of keys. The
 * tests call the conversion directly, with no window or event queue, and none depends on another
 * having run.
 */
#include "platform/sdl/sdl_keys.h"

#include <gtest/gtest.h>

#include "platform/key_script.h"

namespace {

struct KeyCase {
  const char* what;
  SDL_Scancode scancode;
  // A mask of KMOD_ bits. Lock states sit in it beside held keys, so Caps Lock and Shift can be
  // set together.
  uint16_t mod;
  // The expected result: scan code in the high byte, character in the low byte, which is 0 for a
  // key without one. So 0x1E61 is key 0x1E giving 'a' (0x61), and 0x4800 is Up.
  uint16_t word;
};

constexpr uint16_t kNum = KMOD_NUM;

// Rows that look alike pin different rules. Shift reverses Num Lock on the keypad: 8 gives 0x4838
// with either one, 0x4800 with both or neither. Shift and Caps Lock cancel out on letters, so both
// together give 0x1E61 again. Ctrl turns a letter into its place in the alphabet (c is 3, hence
// 0x2E03), and Alt clears the low byte (0x2D00). The separate Down key must ignore Num Lock,
// unlike keypad 2.
const KeyCase kKeyCases[] = {
    {"Esc", SDL_SCANCODE_ESCAPE, KMOD_NONE, 0x011B},
    {"Enter", SDL_SCANCODE_RETURN, KMOD_NONE, 0x1C0D},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, KMOD_NONE, 0x1C0D},
    {"Space", SDL_SCANCODE_SPACE, KMOD_NONE, 0x3920},
    {"Shift+Space", SDL_SCANCODE_SPACE, KMOD_LSHIFT, 0x3920},
    {"Backspace", SDL_SCANCODE_BACKSPACE, KMOD_NONE, 0x0E08},
    {"Tab", SDL_SCANCODE_TAB, KMOD_NONE, 0x0F09},
    {"Shift+Tab", SDL_SCANCODE_TAB, KMOD_RSHIFT, 0x0F00},
    {"Up", SDL_SCANCODE_UP, KMOD_NONE, 0x4800},
    {"Down", SDL_SCANCODE_DOWN, KMOD_NONE, 0x5000},
    {"Down with Num Lock", SDL_SCANCODE_DOWN, kNum, 0x5000},
    {"Left", SDL_SCANCODE_LEFT, KMOD_NONE, 0x4B00},
    {"Right", SDL_SCANCODE_RIGHT, KMOD_NONE, 0x4D00},
    {"Home", SDL_SCANCODE_HOME, KMOD_NONE, 0x4700},
    {"End", SDL_SCANCODE_END, KMOD_NONE, 0x4F00},
    {"PgUp", SDL_SCANCODE_PAGEUP, KMOD_NONE, 0x4900},
    {"PgDn", SDL_SCANCODE_PAGEDOWN, KMOD_NONE, 0x5100},
    {"Insert", SDL_SCANCODE_INSERT, KMOD_NONE, 0x5200},
    {"Delete", SDL_SCANCODE_DELETE, KMOD_NONE, 0x5300},
    {"F1", SDL_SCANCODE_F1, KMOD_NONE, 0x3B00},
    {"F10", SDL_SCANCODE_F10, KMOD_NONE, 0x4400},
    {"F11", SDL_SCANCODE_F11, KMOD_NONE, 0x8500},
    {"F12", SDL_SCANCODE_F12, KMOD_NONE, 0x8600},
    {"Shift+F1", SDL_SCANCODE_F1, KMOD_LSHIFT, 0x5400},
    {"Ctrl+F2", SDL_SCANCODE_F2, KMOD_LCTRL, 0x5F00},
    {"Alt+F12", SDL_SCANCODE_F12, KMOD_LALT, 0x8C00},
    {"a", SDL_SCANCODE_A, KMOD_NONE, 0x1E61},
    {"Shift+a", SDL_SCANCODE_A, KMOD_LSHIFT, 0x1E41},
    {"Caps Lock a", SDL_SCANCODE_A, KMOD_CAPS, 0x1E41},
    {"Caps Lock Shift+a", SDL_SCANCODE_A, KMOD_CAPS | KMOD_LSHIFT, 0x1E61},
    {"z", SDL_SCANCODE_Z, KMOD_NONE, 0x2C7A},
    {"Ctrl+c", SDL_SCANCODE_C, KMOD_LCTRL, 0x2E03},
    {"Alt+x", SDL_SCANCODE_X, KMOD_RALT, 0x2D00},
    {"1", SDL_SCANCODE_1, KMOD_NONE, 0x0231},
    {"Shift+1", SDL_SCANCODE_1, KMOD_LSHIFT, 0x0221},
    {"Caps Lock 1", SDL_SCANCODE_1, KMOD_CAPS, 0x0231},
    {"0", SDL_SCANCODE_0, KMOD_NONE, 0x0B30},
    {"Shift+2", SDL_SCANCODE_2, KMOD_LSHIFT, 0x0340},
    {"Shift+/", SDL_SCANCODE_SLASH, KMOD_LSHIFT, 0x353F},
    {"Shift+'", SDL_SCANCODE_APOSTROPHE, KMOD_LSHIFT, 0x2822},
    {"Shift+`", SDL_SCANCODE_GRAVE, KMOD_RSHIFT, 0x297E},
    {"\\", SDL_SCANCODE_BACKSLASH, KMOD_NONE, 0x2B5C},
    {"Shift+=", SDL_SCANCODE_EQUALS, KMOD_LSHIFT, 0x0D2B},
    {"Ctrl+1 is dropped", SDL_SCANCODE_1, KMOD_LCTRL, kNoBiosKey},
    {"keypad 8 with Num Lock", SDL_SCANCODE_KP_8, kNum, 0x4838},
    {"keypad 8 without", SDL_SCANCODE_KP_8, KMOD_NONE, 0x4800},
    {"keypad 8 with Shift, without Num Lock", SDL_SCANCODE_KP_8, KMOD_LSHIFT, 0x4838},
    {"keypad 8 with Shift and Num Lock", SDL_SCANCODE_KP_8, kNum | KMOD_LSHIFT, 0x4800},
    {"keypad 7 without Num Lock", SDL_SCANCODE_KP_7, KMOD_NONE, 0x4700},
    {"keypad 2 without Num Lock", SDL_SCANCODE_KP_2, KMOD_NONE, 0x5000},
    {"keypad 0 with Num Lock", SDL_SCANCODE_KP_0, kNum, 0x5230},
    {"keypad . without Num Lock", SDL_SCANCODE_KP_PERIOD, KMOD_NONE, 0x5300},
    {"keypad 5 without Num Lock", SDL_SCANCODE_KP_5, KMOD_NONE, kNoBiosKey},
    {"keypad 5 with Num Lock", SDL_SCANCODE_KP_5, kNum, 0x4C35},
    {"keypad +", SDL_SCANCODE_KP_PLUS, KMOD_NONE, 0x4E2B},
    {"keypad *", SDL_SCANCODE_KP_MULTIPLY, kNum, 0x372A},
    {"Shift alone", SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, kNoBiosKey},
    {"Ctrl alone", SDL_SCANCODE_RCTRL, KMOD_RCTRL, kNoBiosKey},
    {"Alt alone", SDL_SCANCODE_LALT, KMOD_LALT, kNoBiosKey},
    {"AltGr alone", SDL_SCANCODE_RALT, KMOD_RALT, kNoBiosKey},
    {"Super alone", SDL_SCANCODE_LGUI, KMOD_LGUI, kNoBiosKey},
    {"Caps Lock alone", SDL_SCANCODE_CAPSLOCK, KMOD_CAPS, kNoBiosKey},
    {"Num Lock alone", SDL_SCANCODE_NUMLOCKCLEAR, kNum, kNoBiosKey},
    {"a key the PC lacks", SDL_SCANCODE_VOLUMEUP, KMOD_NONE, kNoBiosKey},
};

TEST(SdlKeys, GiveThePcBiosWords) {
  for (const KeyCase& key : kKeyCases) {
    // A mismatch does not stop the loop, so one run reports each wrong row by its name.
    EXPECT_EQ(sdl_key_to_bios_word(key.scancode, key.mod), key.word) << key.what;
  }
}

// A key pressed in the window and the same key named in a key script are one word, so
// scripted runs stand for real ones.
TEST(SdlKeys, AgreeWithTheKeyScriptNames) {
  const struct {
    const char* name;
    SDL_Scancode scancode;
  } named[] = {
      {"esc", SDL_SCANCODE_ESCAPE}, {"enter", SDL_SCANCODE_RETURN}, {"space", SDL_SCANCODE_SPACE},
      {"up", SDL_SCANCODE_UP},      {"down", SDL_SCANCODE_DOWN},    {"home", SDL_SCANCODE_HOME},
      {"end", SDL_SCANCODE_END},    {"pgup", SDL_SCANCODE_PAGEUP},  {"pgdn", SDL_SCANCODE_PAGEDOWN},
      {"left", SDL_SCANCODE_LEFT},  {"right", SDL_SCANCODE_RIGHT},  {"tab", SDL_SCANCODE_TAB},
      {"backspace", SDL_SCANCODE_BACKSPACE}, {"f1", SDL_SCANCODE_F1}, {"f10", SDL_SCANCODE_F10},
  };
  for (const auto& key : named) {
    uint16_t script_word = 0;
    // Stops the test on a name the script parser rejects, since script_word would then be no word
    // to compare with.
    ASSERT_TRUE(key_token_word(key.name, &script_word)) << key.name;
    EXPECT_EQ(sdl_key_to_bios_word(key.scancode, KMOD_NONE), script_word) << key.name;
  }
}

// Every character key gives its ASCII code in the low byte and a scan code in the high
// byte, with or without Shift; letters are the only keys that change with Caps Lock.
TEST(SdlKeys, CharacterKeysCarryAsciiAndAScanCode) {
  // Relies on SDL numbering letters, digits, Enter, Esc, Backspace, Tab, Space and punctuation in
  // one unbroken run from A to slash.
  for (int code = SDL_SCANCODE_A; code <= SDL_SCANCODE_SLASH; ++code) {
    const auto scancode = static_cast<SDL_Scancode>(code);
    const uint16_t plain = sdl_key_to_bios_word(scancode, KMOD_NONE);
    // Leaves out control codes such as Enter (0x0D) and Tab (0x09), which the rules below don't
    // fit: Shift+Tab has 0 in its low byte.
    if (plain == kNoBiosKey || (plain & 0xFF) < 0x20) continue;
    const uint16_t shifted = sdl_key_to_bios_word(scancode, KMOD_LSHIFT);
    const uint16_t caps = sdl_key_to_bios_word(scancode, KMOD_CAPS);
    EXPECT_NE(plain >> 8, 0) << code;
    // Shift may change the character but not the key: 1 goes from 0x0231 to 0x0221.
    EXPECT_EQ(shifted >> 8, plain >> 8) << code;
    // The highest printable ASCII code is 0x7E, which Shift+` reaches.
    EXPECT_LT(shifted & 0xFF, 0x7F) << code;
    const char c = static_cast<char>(plain & 0xFF);
    const bool letter = c >= 'a' && c <= 'z';
    // For a letter Caps Lock must equal Shift (0x1E61 becomes 0x1E41); for other keys it must
    // change nothing, so 1 stays 0x0231.
    EXPECT_EQ(caps, letter ? shifted : plain) << code;
  }
}

}  // namespace
