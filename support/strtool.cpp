// STRTOOL: letter-case changes in place. Only the 26 ASCII letters change, so both
// bytes of every KS C 5601 character survive untouched whatever the locale.
#include "support/strtool.h"

#include <cstdint>

#include "support/assert_report.h"

namespace {

constexpr const char* kModuleName = "STRTOOL.CPP";
// The report names the source line of each null check; static_asserts keep them there.
constexpr int32_t kUpperCheckLine = 22;
constexpr int32_t kLowerCheckLine = 36;
constexpr char kCaseDistance = 'a' - 'A';

}  // namespace

// Upper-cases s in place; s must not be null. The string is walked to its NUL rather
// than measured first, so no length can overflow a counter.
void str_upper(char* s) {
  if (s == nullptr) { static_assert(__LINE__ == kUpperCheckLine); assert_fail(kModuleName, kUpperCheckLine); }
  for (char* p = s; *p != '\0'; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - kCaseDistance);
  }
}

// Lower-cases s in place; s must not be null. No other module calls it at present;
// it belongs to the module beside str_upper.
//
// Bytes 0x80 and above are negative as plain char on this system and positive where
// char is unsigned; either way they lie outside 'A'..'Z' and 'a'..'z', so the two
// range tests leave them alone, as they leave digits, punctuation, blanks and
// the separators of a path.
void str_lower(char* s) {
  if (s == nullptr) { static_assert(__LINE__ == kLowerCheckLine); assert_fail(kModuleName, kLowerCheckLine); }
  for (char* p = s; *p != '\0'; ++p) {
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + kCaseDistance);
  }
}
