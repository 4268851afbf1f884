/*
 * Gathers the PNG writers and the canvas drawing into one table that lasts the whole run.
 */
#include "platform/frame_png.h"
#include "platform/picture_module.h"
#include "platform/terminal/terminal_canvas.h"

const PictureModule* linked_pictures() {
  static const PictureModule kPictures = {frame_snapshot_png, frame_to_png, terminal_canvas_picture};
  return &kPictures;
}
