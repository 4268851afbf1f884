// Pictures of the frame: PNGs through libpng (snapshots, kitty and iTerm2 pictures) and
// sixels or symbol art through libchafa's canvas. Their code and the maths library it
// needs are in a module beside the programs, loaded the first time a picture is made:
// a headless or text-mode run maps none of it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/terminal/terminal_picture.h"

struct PictureModule {
  bool (*snapshot_png)(std::FILE* out, const uint8_t* frame);
  bool (*frame_to_png)(const uint8_t* frame, const DisplayPalette& palette, std::vector<uint8_t>* png);
  void (*canvas_picture)(const uint8_t* frame, const TerminalLayout& layout, const TerminalAbilities& abilities,
                         const DisplayPalette& palette, const std::string& colours, std::string* out);
};

// What the module (kPictureModuleFile) exports.
inline constexpr const char* kPictureModuleEntry = "hanread_picture_module";
using PictureModuleEntry = const PictureModule* (*)();

// The pictures' code where it is linked in (platform_picture): the module's table.
const PictureModule* linked_pictures();

// The table to use: one linked in and named by picture_module_use (as the tests do),
// else the module's; null when the module cannot be loaded, and no picture is made.
const PictureModule* picture_module();
void picture_module_use(const PictureModule* linked);
