// The 16 KiB of CGA video memory (segment 0xB800), as a plain array. Even pixel rows
// start at offset 0, odd rows at offset 8192, 80 bytes a row. Every access is by
// integer offset; an offset outside the array is a programming fault.
#pragma once

#include <cstdint>

inline constexpr int32_t kFrameBufferSize = 16384;
inline constexpr uint16_t kFrameBufferSegment = 0xB800;

extern uint8_t frame_buffer[kFrameBufferSize];

// Checked access: an offset outside 0..16383 aborts the program with a message.
uint8_t frame_buffer_read(int32_t offset);
void frame_buffer_write(int32_t offset, uint8_t value);
void frame_buffer_fill(int32_t offset, int32_t count, uint8_t value);

// The frame as 640 x 200 pixels.
inline constexpr int kFramePixelWidth = 640;
inline constexpr int kFramePixelHeight = 200;
inline constexpr int kFrameBytesPerRow = kFramePixelWidth / 8;
inline constexpr int kFrameOddBankOffset = 8192;

// Where pixel row y of the frame begins: the even rows in the first bank, the odd rows
// in the second.
constexpr int frame_buffer_row_offset(int y) { return (y % 2) * kFrameOddBankOffset + (y / 2) * kFrameBytesPerRow; }

// Whether pixel x of a frame row (from frame_buffer_row_offset) is lit: the leftmost
// pixel is a byte's high bit.
constexpr bool frame_row_pixel_lit(const uint8_t* row, int x) { return (row[x / 8] >> (7 - x % 8) & 1) != 0; }

// One byte a pixel, row after row in screen order: lit where the frame's bit is set.
void frame_buffer_unpack(const uint8_t* frame, uint8_t lit, uint8_t dark, uint8_t* pixels);
