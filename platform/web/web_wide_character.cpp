// East Asian widths by the C library's tables (emscripten's musl), the browser edition
// having no GLib.
#include <cwchar>

#include "platform/wide_character.h"

namespace {

constexpr int kWideColumns = 2;

}  // namespace

bool unicode_is_wide(uint32_t character) { return wcwidth(static_cast<wchar_t>(character)) == kWideColumns; }
