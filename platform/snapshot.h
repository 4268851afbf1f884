// Snapshots of the page, written before each key read when HANREAD_SNAPSHOTS names a
// directory: in the page view DIR/0001.cga (the frame buffer's raw 16 KiB) and
// DIR/0001.png (640 x 200, lit pixels white on black), in the text view DIR/0001.txt
// (the page's lines), then 0002, ...
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/frame_buffer.h"
#include "platform/text_grid.h"

inline constexpr int kSnapshotWidth = kFramePixelWidth;
inline constexpr int kSnapshotHeight = kFramePixelHeight;

// Starts numbering at 1 in directory; an empty name turns snapshots off.
void snapshot_set_directory(const std::string& directory);
// Whether snapshots are on.
bool snapshot_taking();
// Writes the next pair when snapshots are on. Each file is created afresh; a name that
// is there already is written over only when it is a regular file of this user's own,
// never through a link. A file that cannot be written is reported on stderr; the run
// goes on. (The same holds for the text view's snapshots.)
void snapshot_take(const uint8_t* frame);

// The PNG of one frame; false when it cannot be written. Builds without libpng (the
// browser edition) write the .cga files alone.
bool snapshot_write_png(std::FILE* out, const uint8_t* frame);

// The text view's page as DIR/NNNN.txt when snapshots are on: UTF-8, one line of the
// page a line, each unit's text at its cells with spaces before it, trailing spaces
// dropped, no status line.
void snapshot_take_text(const TextGrid& grid);
std::string snapshot_grid_text(const TextGrid& grid);
