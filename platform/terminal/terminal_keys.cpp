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

constexpr uint8_t kScanEsc = 0x01;
constexpr uint8_t kScanBackspace = 0x0E;
constexpr uint8_t kScanTab = 0x0F;
constexpr uint8_t kScanEnter = 0x1C;
constexpr uint8_t kScanSpace = 0x39;
constexpr uint8_t kScanF1 = 0x3B;
constexpr uint8_t kScanF11 = 0x85;
constexpr int kFunctionKeysBeforeF11 = 10;
constexpr int kLastFunctionKey = 12;

constexpr uint8_t kAsciiEsc = 0x1B;
constexpr uint8_t kAsciiBackspace = 0x08;
constexpr uint8_t kAsciiTab = 0x09;
constexpr uint8_t kAsciiEnter = 0x0D;
constexpr uint8_t kAsciiSpace = 0x20;
constexpr uint8_t kControlMask = 0x1F;

constexpr uint16_t word(uint8_t scan, uint8_t ascii) { return static_cast<uint16_t>(scan << 8 | ascii); }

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
  const uint8_t scan = scan_code_of(c);
  if (scan == 0) return kNoBiosWord;
  const bool control = (modifiers & TERMKEY_KEYMOD_CTRL) != 0;
  const bool alt = (modifiers & TERMKEY_KEYMOD_ALT) != 0;
  if (control && (c == 'c' || c == 'C')) return word(kScanEsc, kAsciiEsc);
  if (control && is_letter(c)) return word(scan, static_cast<uint8_t>(c & kControlMask));
  // The BIOS reports Alt with a letter by its scan code alone.
  if (alt && is_letter(c)) return word(scan, 0);
  if (control || alt) return kNoBiosWord;
  return word(scan, static_cast<uint8_t>(c));
}

uint16_t function_key_word(int number) {
  if (number < 1 || number > kLastFunctionKey) return kNoBiosWord;
  if (number <= kFunctionKeysBeforeF11) return word(static_cast<uint8_t>(kScanF1 + number - 1), 0);
  return word(static_cast<uint8_t>(kScanF11 + number - kFunctionKeysBeforeF11 - 1), 0);
}

uint16_t symbol_word(TermKeySym sym, int modifiers) {
  switch (sym) {
    case TERMKEY_SYM_ESCAPE: return word(kScanEsc, kAsciiEsc);
    case TERMKEY_SYM_ENTER: return word(kScanEnter, kAsciiEnter);
    case TERMKEY_SYM_TAB: return (modifiers & TERMKEY_KEYMOD_SHIFT) != 0 ? word(kScanTab, 0) : word(kScanTab, kAsciiTab);
    // Most terminals send DEL for the Backspace key.
    case TERMKEY_SYM_BACKSPACE:
    case TERMKEY_SYM_DEL: return word(kScanBackspace, kAsciiBackspace);
    case TERMKEY_SYM_SPACE: return word(kScanSpace, kAsciiSpace);
    // ESC [1~ and ESC [4~ are Find and Select to VT220 rules, Home and End on the
    // Linux console and in screen or tmux.
    case TERMKEY_SYM_FIND:
    case TERMKEY_SYM_HOME: return word(0x47, 0);
    case TERMKEY_SYM_UP: return word(0x48, 0);
    case TERMKEY_SYM_PAGEUP: return word(0x49, 0);
    case TERMKEY_SYM_LEFT: return word(0x4B, 0);
    case TERMKEY_SYM_RIGHT: return word(0x4D, 0);
    case TERMKEY_SYM_SELECT:
    case TERMKEY_SYM_END: return word(0x4F, 0);
    case TERMKEY_SYM_DOWN: return word(0x50, 0);
    case TERMKEY_SYM_PAGEDOWN: return word(0x51, 0);
    case TERMKEY_SYM_INSERT: return word(0x52, 0);
    case TERMKEY_SYM_DELETE: return word(0x53, 0);
    default: return kNoBiosWord;
  }
}

}  // namespace

uint16_t terminal_key_to_bios_word(const TermKeyKey& key) {
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE: return character_word(key.code.codepoint, key.modifiers);
    case TERMKEY_TYPE_FUNCTION: return function_key_word(key.code.number);
    case TERMKEY_TYPE_KEYSYM: return symbol_word(key.code.sym, key.modifiers);
    default: return kNoBiosWord;
  }
}
