/*
 * Turns an SDL scancode and a modifier mask into one BIOS key word by looking the key up in
 * constant tables. sdl_key_to_bios_word finds the table that holds the key and passes the matching
 * row, with the modifiers, to that table's function, which picks the word; a fixed key's word is
 * read straight from its row. Nothing is kept between calls, so Caps Lock and Num Lock count only
 * as far as their bits are set in the mask. A key found in no table gives kNoBiosKey.
 */
#include "platform/sdl/sdl_keys.h"

#include "platform/bios.h"

namespace {

// Keys that type a character. Letters follow Caps Lock as well as Shift.
struct CharacterKey {
  // SDL scancodes name a key's position, not its legend, so the characters below follow the US
  // layout whatever layout the user has set.
  SDL_Scancode scancode;
  uint8_t scan;
  // Also decides whether the row is a letter (see is_letter), so letters must be lower case here.
  char plain;
  char shifted;
};

// Two positions may share a scan code and characters, as BACKSLASH and NONUSHASH do; they then
// give the same word.
constexpr CharacterKey kCharacterKeys[] = {
    {SDL_SCANCODE_A, 0x1E, 'a', 'A'}, {SDL_SCANCODE_B, 0x30, 'b', 'B'},
    {SDL_SCANCODE_C, 0x2E, 'c', 'C'}, {SDL_SCANCODE_D, 0x20, 'd', 'D'},
    {SDL_SCANCODE_E, 0x12, 'e', 'E'}, {SDL_SCANCODE_F, 0x21, 'f', 'F'},
    {SDL_SCANCODE_G, 0x22, 'g', 'G'}, {SDL_SCANCODE_H, 0x23, 'h', 'H'},
    {SDL_SCANCODE_I, 0x17, 'i', 'I'}, {SDL_SCANCODE_J, 0x24, 'j', 'J'},
    {SDL_SCANCODE_K, 0x25, 'k', 'K'}, {SDL_SCANCODE_L, 0x26, 'l', 'L'},
    {SDL_SCANCODE_M, 0x32, 'm', 'M'}, {SDL_SCANCODE_N, 0x31, 'n', 'N'},
    {SDL_SCANCODE_O, 0x18, 'o', 'O'}, {SDL_SCANCODE_P, 0x19, 'p', 'P'},
    {SDL_SCANCODE_Q, 0x10, 'q', 'Q'}, {SDL_SCANCODE_R, 0x13, 'r', 'R'},
    {SDL_SCANCODE_S, 0x1F, 's', 'S'}, {SDL_SCANCODE_T, 0x14, 't', 'T'},
    {SDL_SCANCODE_U, 0x16, 'u', 'U'}, {SDL_SCANCODE_V, 0x2F, 'v', 'V'},
    {SDL_SCANCODE_W, 0x11, 'w', 'W'}, {SDL_SCANCODE_X, 0x2D, 'x', 'X'},
    {SDL_SCANCODE_Y, 0x15, 'y', 'Y'}, {SDL_SCANCODE_Z, 0x2C, 'z', 'Z'},
    {SDL_SCANCODE_1, 0x02, '1', '!'}, {SDL_SCANCODE_2, 0x03, '2', '@'},
    {SDL_SCANCODE_3, 0x04, '3', '#'}, {SDL_SCANCODE_4, 0x05, '4', '$'},
    {SDL_SCANCODE_5, 0x06, '5', '%'}, {SDL_SCANCODE_6, 0x07, '6', '^'},
    {SDL_SCANCODE_7, 0x08, '7', '&'}, {SDL_SCANCODE_8, 0x09, '8', '*'},
    {SDL_SCANCODE_9, 0x0A, '9', '('}, {SDL_SCANCODE_0, 0x0B, '0', ')'},
    {SDL_SCANCODE_MINUS, 0x0C, '-', '_'},
    {SDL_SCANCODE_EQUALS, 0x0D, '=', '+'},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, '[', '{'},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, ']', '}'},
    {SDL_SCANCODE_BACKSLASH, 0x2B, '\\', '|'},
    {SDL_SCANCODE_NONUSHASH, 0x2B, '\\', '|'},
    {SDL_SCANCODE_SEMICOLON, 0x27, ';', ':'},
    {SDL_SCANCODE_APOSTROPHE, 0x28, '\'', '"'},
    {SDL_SCANCODE_GRAVE, 0x29, '`', '~'},
    {SDL_SCANCODE_COMMA, 0x33, ',', '<'},
    {SDL_SCANCODE_PERIOD, 0x34, '.', '>'},
    {SDL_SCANCODE_SLASH, 0x35, '/', '?'},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, '\\', '|'},
    {SDL_SCANCODE_SPACE, 0x39, ' ', ' '},
};

// Keys whose word does not depend on the modifiers (Shift+Tab aside).
struct FixedKey {
  SDL_Scancode scancode;
  // Scan code in the high byte and character in the low one: 0x352F is scan 0x35, as on the main
  // slash key, with '/' (0x2F).
  uint16_t word;
};

constexpr FixedKey kFixedKeys[] = {
    {SDL_SCANCODE_ESCAPE, kBiosKeyEsc},         {SDL_SCANCODE_RETURN, kBiosKeyEnter},
    {SDL_SCANCODE_KP_ENTER, kBiosKeyEnter},     {SDL_SCANCODE_BACKSPACE, kBiosKeyBackspace},
    {SDL_SCANCODE_TAB, kBiosKeyTab},            {SDL_SCANCODE_UP, kBiosKeyUp},
    {SDL_SCANCODE_DOWN, kBiosKeyDown},          {SDL_SCANCODE_LEFT, kBiosKeyLeft},
    {SDL_SCANCODE_RIGHT, kBiosKeyRight},        {SDL_SCANCODE_HOME, kBiosKeyHome},
    {SDL_SCANCODE_END, kBiosKeyEnd},            {SDL_SCANCODE_PAGEUP, kBiosKeyPageUp},
    {SDL_SCANCODE_PAGEDOWN, kBiosKeyPageDown},  {SDL_SCANCODE_INSERT, kBiosKeyInsert},
    {SDL_SCANCODE_DELETE, kBiosKeyDelete},      {SDL_SCANCODE_KP_DIVIDE, 0x352F},
    {SDL_SCANCODE_KP_MULTIPLY, 0x372A}, {SDL_SCANCODE_KP_MINUS, 0x4A2D},
    {SDL_SCANCODE_KP_PLUS, 0x4E2B},
};

// The keypad: a digit with Num Lock on (or Shift with it off), else a navigation key.
// Keypad 5 has no navigation meaning and then gives nothing.
struct KeypadKey {
  SDL_Scancode scancode;
  uint8_t scan;
  char digit;
  uint16_t navigation;
};

constexpr KeypadKey kKeypadKeys[] = {
    {SDL_SCANCODE_KP_7, 0x47, '7', kBiosKeyHome},   {SDL_SCANCODE_KP_8, 0x48, '8', kBiosKeyUp},
    {SDL_SCANCODE_KP_9, 0x49, '9', kBiosKeyPageUp}, {SDL_SCANCODE_KP_4, 0x4B, '4', kBiosKeyLeft},
    {SDL_SCANCODE_KP_5, 0x4C, '5', kNoBiosKey},     {SDL_SCANCODE_KP_6, 0x4D, '6', kBiosKeyRight},
    {SDL_SCANCODE_KP_1, 0x4F, '1', kBiosKeyEnd},    {SDL_SCANCODE_KP_2, 0x50, '2', kBiosKeyDown},
    {SDL_SCANCODE_KP_3, 0x51, '3', kBiosKeyPageDown}, {SDL_SCANCODE_KP_0, 0x52, '0', kBiosKeyInsert},
    {SDL_SCANCODE_KP_PERIOD, 0x53, '.', kBiosKeyDelete},
};

// Function keys: scan codes plain, with Shift, with Ctrl and with Alt.
struct FunctionKey {
  SDL_Scancode scancode;
  // F11 and F12 do not continue the run of F1 to F10 (0x44 is followed by 0x85), so the codes are
  // listed rather than computed.
  uint8_t plain;
  uint8_t shifted;
  uint8_t control;
  uint8_t alt;
};

constexpr FunctionKey kFunctionKeys[] = {
    {SDL_SCANCODE_F1, 0x3B, 0x54, 0x5E, 0x68},  {SDL_SCANCODE_F2, 0x3C, 0x55, 0x5F, 0x69},
    {SDL_SCANCODE_F3, 0x3D, 0x56, 0x60, 0x6A},  {SDL_SCANCODE_F4, 0x3E, 0x57, 0x61, 0x6B},
    {SDL_SCANCODE_F5, 0x3F, 0x58, 0x62, 0x6C},  {SDL_SCANCODE_F6, 0x40, 0x59, 0x63, 0x6D},
    {SDL_SCANCODE_F7, 0x41, 0x5A, 0x64, 0x6E},  {SDL_SCANCODE_F8, 0x42, 0x5B, 0x65, 0x6F},
    {SDL_SCANCODE_F9, 0x43, 0x5C, 0x66, 0x70},  {SDL_SCANCODE_F10, 0x44, 0x5D, 0x67, 0x71},
    {SDL_SCANCODE_F11, 0x85, 0x87, 0x89, 0x8B}, {SDL_SCANCODE_F12, 0x86, 0x88, 0x8A, 0x8C},
};

// KMOD_SHIFT, KMOD_CTRL and KMOD_ALT each combine a left and a right bit, so one common bit is
// enough; comparing for equality would demand both keys.
bool held(uint16_t mod, uint16_t which) { return (mod & which) != 0; }

bool is_letter(char c) { return c >= 'a' && c <= 'z'; }

// The result points into the constant table and stays valid; null means the key is not there.
template <typename Key, std::size_t N>
const Key* find_key(const Key (&table)[N], SDL_Scancode scancode) {
  for (const Key& key : table) {
    if (key.scancode == scancode) return &key;
  }
  return nullptr;
}

// Ctrl turns a letter into its control code and Alt into the bare scan code; the other
// character keys give nothing with them.
uint16_t character_word(const CharacterKey& key, uint16_t mod) {
  const bool letter = is_letter(key.plain);
  // Alt is tested before Ctrl, so Ctrl+Alt+A gives the Alt word.
  if (held(mod, KMOD_ALT)) return letter ? bios_word(key.scan, 0) : kNoBiosKey;
  if (held(mod, KMOD_CTRL)) {
    // The low five bits of a lower case letter are its control code: 'c' is 0x63, which gives
    // 0x03. Shift and Caps Lock make no difference here.
    return letter ? bios_word(key.scan, static_cast<uint8_t>(key.plain & 0x1F)) : kNoBiosKey;
  }
  bool shifted = held(mod, KMOD_SHIFT);
  // Caps Lock reverses Shift, so with both on 'a' stays 'a'. A digit ignores Caps Lock: '1'
  // becomes '!' by Shift alone.
  if (letter && held(mod, KMOD_CAPS)) shifted = !shifted;
  return bios_word(key.scan, static_cast<uint8_t>(shifted ? key.shifted : key.plain));
}

// One modifier decides, Alt before Ctrl before Shift: Ctrl+Shift+F1 gives scan 0x5E. The character
// byte is always 0.
uint16_t function_word(const FunctionKey& key, uint16_t mod) {
  if (held(mod, KMOD_ALT)) return bios_word(key.alt, 0);
  if (held(mod, KMOD_CTRL)) return bios_word(key.control, 0);
  if (held(mod, KMOD_SHIFT)) return bios_word(key.shifted, 0);
  return bios_word(key.plain, 0);
}

uint16_t keypad_word(const KeypadKey& key, uint16_t mod) {
  // Exactly one of the two must be on: with Num Lock, keypad 7 types '7' and Shift+7 is Home;
  // without it, the reverse. Ctrl and Alt are ignored.
  const bool digits = held(mod, KMOD_NUM) != held(mod, KMOD_SHIFT);
  return digits ? bios_word(key.scan, static_cast<uint8_t>(key.digit)) : key.navigation;
}

}  // namespace

// No scancode stands in two tables, so the order of the searches does not affect the result; a key
// added to a second table would be answered by the earlier one.
uint16_t sdl_key_to_bios_word(SDL_Scancode scancode, uint16_t mod) {
  if (const CharacterKey* key = find_key(kCharacterKeys, scancode)) return character_word(*key, mod);
  if (const KeypadKey* key = find_key(kKeypadKeys, scancode)) return keypad_word(*key, mod);
  if (const FunctionKey* key = find_key(kFunctionKeys, scancode)) return function_word(*key, mod);
  if (const FixedKey* key = find_key(kFixedKeys, scancode)) {
    // Tab is the one fixed key that looks at the modifiers; Ctrl+Left gives the same word as Left.
    if (key->scancode == SDL_SCANCODE_TAB && held(mod, KMOD_SHIFT)) return kBiosKeyShiftTab;
    return key->word;
  }
  return kNoBiosKey;
}
