// Snapshots of the frame buffer, written before each key read when HANREAD_SNAPSHOTS
// names a directory: DIR/0001.cga (the raw 16 KiB) and DIR/0001.png (640 x 200, lit
// pixels white on black), then 0002, ...
#pragma once

#include <cstdint>
#include <string>

#include "platform/frame_buffer.h"

inline constexpr int kSnapshotWidth = kFramePixelWidth;
inline constexpr int kSnapshotHeight = kFramePixelHeight;

// Starts numbering at 1 in directory; an empty name turns snapshots off.
void snapshot_set_directory(const std::string& directory);
// Writes the next pair when snapshots are on. A file that cannot be written is
// reported on stderr; the run goes on.
void snapshot_take(const uint8_t* frame);

// The PNG of one frame; false when it cannot be written. Builds without libpng (the
// browser edition) write the .cga files alone.
bool snapshot_write_png(const std::string& path, const uint8_t* frame);
