// The bytes that end a line, alone or as CR LF, in every encoding read a byte at a time
// (all but UTF-16, whose code units may hold them).
#pragma once

#include <cstdint>

inline constexpr uint8_t kLineFeed = 0x0A;
inline constexpr uint8_t kCarriageReturn = 0x0D;

inline bool is_line_break_byte(uint8_t byte) { return byte == kLineFeed || byte == kCarriageReturn; }
