#include "platform/terminal/terminal_keys.h"

#include <cstring>
#include <initializer_list>

namespace {

// Rows of the US keyboard: the characters of consecutive scan codes from first_scan,
// unshifted and shifted.
struct KeyRow {
  uint8_t first_scan;
  const char* plain;
  const char* shifted;
};

constexpr KeyRow kKeyRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

constexpr uint8_t kScanSpace = kBiosKeySpace >> 8;
constexpr uint8_t kControlMask = 0x1F;
constexpr long kFirstNonAscii = 0x80;

// The scan code of the key that types c, 0 when no key of the layout does.
uint8_t scan_code_of(long c) {
  if (c == ' ') return kScanSpace;
  if (c <= ' ' || c > '~') return 0;
  for (const KeyRow& row : kKeyRows) {
    for (const char* keys : {row.plain, row.shifted}) {
      const char* found = std::strchr(keys, static_cast<int>(c));
      if (found != nullptr) return static_cast<uint8_t>(row.first_scan + (found - keys));
    }
  }
  return 0;
}

bool is_letter(long c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

uint16_t character_word(long c, int modifiers) {
  const bool control = (modifiers & TERMKEY_KEYMOD_CTRL) != 0;
  const bool alt = (modifiers & TERMKEY_KEYMOD_ALT) != 0;
  if (c >= kFirstNonAscii && !control && !alt) {
    bios_set_typed_character(static_cast<uint32_t>(c));
    return kBiosTypedText;
  }
  const uint8_t scan = scan_code_of(c);
  if (scan == 0) return kNoBiosKey;
  if (control && (c == 'c' || c == 'C')) return kBiosKeyEsc;
  if (control && is_letter(c)) return bios_word(scan, static_cast<uint8_t>(c & kControlMask));
  // The BIOS reports Alt with a letter by its scan code alone.
  if (alt && is_letter(c)) return bios_word(scan, 0);
  if (control || alt) return kNoBiosKey;
  return bios_word(scan, static_cast<uint8_t>(c));
}

uint16_t symbol_word(TermKeySym sym, int modifiers) {
  switch (sym) {
    case TERMKEY_SYM_ESCAPE: return kBiosKeyEsc;
    case TERMKEY_SYM_ENTER: return kBiosKeyEnter;
    case TERMKEY_SYM_TAB: return (modifiers & TERMKEY_KEYMOD_SHIFT) != 0 ? kBiosKeyShiftTab : kBiosKeyTab;
    // Most terminals send DEL for the Backspace key.
    case TERMKEY_SYM_BACKSPACE:
    case TERMKEY_SYM_DEL: return kBiosKeyBackspace;
    case TERMKEY_SYM_SPACE: return kBiosKeySpace;
    // ESC [1~ and ESC [4~ are Find and Select to VT220 rules, Home and End on the
    // Linux console and in screen or tmux.
    case TERMKEY_SYM_FIND:
    case TERMKEY_SYM_HOME: return kBiosKeyHome;
    case TERMKEY_SYM_UP: return kBiosKeyUp;
    case TERMKEY_SYM_PAGEUP: return kBiosKeyPageUp;
    case TERMKEY_SYM_LEFT: return kBiosKeyLeft;
    case TERMKEY_SYM_RIGHT: return kBiosKeyRight;
    case TERMKEY_SYM_SELECT:
    case TERMKEY_SYM_END: return kBiosKeyEnd;
    case TERMKEY_SYM_DOWN: return kBiosKeyDown;
    case TERMKEY_SYM_PAGEDOWN: return kBiosKeyPageDown;
    case TERMKEY_SYM_INSERT: return kBiosKeyInsert;
    case TERMKEY_SYM_DELETE: return kBiosKeyDelete;
    default: return kNoBiosKey;
  }
}

}  // namespace

uint16_t terminal_key_to_bios_word(const TermKeyKey& key) {
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE: return character_word(key.code.codepoint, key.modifiers);
    case TERMKEY_TYPE_FUNCTION: return bios_function_key(key.code.number);
    case TERMKEY_TYPE_KEYSYM: return symbol_word(key.code.sym, key.modifiers);
    default: return kNoBiosKey;
  }
}
