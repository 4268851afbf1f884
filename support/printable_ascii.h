// The characters from the space to the tilde: printable and one cell wide by any
// table, which need not be asked for them.
#pragma once

#include <cstdint>

inline constexpr bool is_printable_ascii(uint32_t c) { return c >= 0x20 && c < 0x7F; }
