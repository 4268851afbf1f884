// The compile-time facts that make the two programs differ. Everything that depends on
// the build reads it from here; HANREAD_NATIVE_SIZE is set per library by the build.
#pragma once

#include <cstdint>

#ifndef HANREAD_NATIVE_SIZE
#error "HANREAD_NATIVE_SIZE must be 0 (hanread) or 1 (hanread-native)"
#endif

namespace build_variant {

// hanread draws every glyph at twice its font size; hanread-native at font size.
inline constexpr bool kNativeSize = HANREAD_NATIVE_SIZE != 0;

// Glyphs are enlarged by this factor when drawn.
inline constexpr int16_t kGlyphScale = kNativeSize ? 1 : 2;

// Which blitter draws the glyphs: the double-size build's (first, middle and last bytes
// handled apart) or the native-size build's (one loop, the case picked per byte).
enum class Blitter { kEdgesAndMiddle, kPerByteCase };
inline constexpr Blitter kBlitter = kNativeSize ? Blitter::kPerByteCase : Blitter::kEdgesAndMiddle;

// Which help banner the program prints: the double-size build's version 1.15 text, or
// the native-size build's older version 1.1 text.
enum class Banner { kVersion115, kVersion11 };
inline constexpr Banner kBanner = kNativeSize ? Banner::kVersion11 : Banner::kVersion115;

// The program's name, for the window title and messages.
inline constexpr const char* kProgramName = kNativeSize ? "hanread-native" : "hanread";

}  // namespace build_variant
