// HANREAD: the viewer's entry procedure, command line, banner and page loop.
#pragma once

#include <cstdint>

#include "support/data_path.h"

struct DosFile;

// The values of the entry procedure that live for the whole run and that the page
// loop works on.
struct Viewer {
  char document_name[kPathBufferSize];
  DosFile* document;
  int32_t file_size;
  int16_t page_height;
  int16_t lines_per_page;
  int32_t position;
};

extern Viewer viewer;

// The entry procedure; argv[0] is the program's own absolute path. Returns the exit
// status.
int hanread_main(int argc, char** argv);

int16_t parse_command_line(int16_t argc, char** argv, char* name_buffer);
void show_banner(int16_t short_form);

// Runs until ESC; viewer.position then holds the start of the last page shown.
void page_loop();
