// The picture module, loaded from beside the running program the first time a picture
// is made.
#include "platform/picture_module.h"
#include "platform/program_module.h"
#include "platform/snapshot.h"

namespace {

ProgramModule picture_file = {kPictureModuleFile, kPictureModuleEntry};
const PictureModule* chosen = nullptr;

}  // namespace

void picture_module_use(const PictureModule* linked) { chosen = linked; }

const PictureModule* picture_module() {
  if (chosen == nullptr) {
    void* entry = program_module_entry(&picture_file);
    if (entry != nullptr) chosen = reinterpret_cast<PictureModuleEntry>(entry)();
  }
  return chosen;
}

bool snapshot_write_png(std::FILE* out, const uint8_t* frame) {
  const PictureModule* pictures = picture_module();
  return pictures != nullptr && pictures->snapshot_png(out, frame);
}
