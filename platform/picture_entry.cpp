// What the picture module gives the program that loads it.
#include "platform/picture_module.h"

extern "C" __attribute__((visibility("default"))) const PictureModule* hanread_picture_module() {
  return linked_pictures();
}
