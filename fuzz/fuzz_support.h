// What the fuzz targets share: the screen and fonts the text code draws with, exact-size
// text windows, and a scratch directory for the files the code under test opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <memory>
#include <string>

// Fills the screen geometry and installs fonts whose glyphs are fixed patterns (every
// bit pattern the blitters mask), the KS X 1001 font of the glyph settings included,
// with the double-size build's scratch bitmaps at their exact size. Idempotent.
void fuzz_use_screen_and_fonts();

// size document bytes followed by the terminating NUL, on the heap with not one byte
// more, so that AddressSanitizer reports any read past the NUL.
struct FuzzWindow {
  std::unique_ptr<uint8_t[]> bytes;
  std::size_t size;
  const uint8_t* begin() const { return bytes.get(); }
  const uint8_t* end() const { return bytes.get() + size; }
};
FuzzWindow fuzz_window(const uint8_t* data, std::size_t size);

// A directory of this process on a memory file system when there is one, removed at
// exit; its path ends in '/'.
const std::string& fuzz_scratch_dir();

// Replaces the file at path with the bytes, after a hole of that many zero bytes that
// takes no room (so that a file of 2 GiB costs nothing); aborts when it cannot.
void fuzz_write_file(const std::string& path, const void* bytes, std::size_t size, off_t hole = 0);
std::string fuzz_read_file(const std::string& path);

// A failed check: says what, and aborts so that libFuzzer keeps the input.
[[noreturn]] void fuzz_fail(const char* what);
#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) fuzz_fail(#condition); \
  } while (0)
