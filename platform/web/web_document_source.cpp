// The browser edition's documents: the chosen file, read where it lies. There is no
// standard input to read and no libarchive to undo a compression.
#include <string>

#include "platform/document_source.h"
#include "platform/dos_file.h"

namespace {

int64_t file_size = 0;
std::string open_failure;

}  // namespace

bool source_standard_input_is_pipe() { return false; }

DosFile* source_open(const char* name) {
  if (name == nullptr) {
    open_failure = "standard input cannot be read here";
    return nullptr;
  }
  DosFile* file = dos_open(name, DosOpenMode::kReadBinary);
  if (file == nullptr) {
    open_failure = dos_open_failure();
    return nullptr;
  }
  dos_seek(file, 0, DosSeekOrigin::kEnd);
  file_size = dos_tell(file);
  dos_seek(file, 0, DosSeekOrigin::kStart);
  return file;
}

const char* source_open_failure() { return open_failure.c_str(); }

void source_close(DosFile* file) {
  if (file != nullptr) dos_close(file);
}

bool source_is_pipe() { return false; }
bool source_is_compressed() { return false; }
bool source_is_spooled() { return false; }
const char* source_canonical_path() { return ""; }
int64_t source_file_size() { return file_size; }
int64_t source_length() { return file_size; }
bool source_complete() { return true; }
int64_t source_wait(int64_t, int) { return file_size; }
const char* source_problem() { return nullptr; }
