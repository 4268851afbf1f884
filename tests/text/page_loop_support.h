// Runs the page loop itself on a document, as the program's driver would after opening
// it: the display back-end that the test chose sees every page and answers every key.
#pragma once

#include <cstdint>
#include <string>

#include "platform/settings.h"

struct DisplayBackend;

namespace hanread_test {

// A display back-end that shows nothing and answers every key read with wait_key().
DisplayBackend keys_only_backend(uint16_t (*wait_key)());

// Writes bytes to path, opens it and runs the page loop from position (read in setting's
// encoding) until the back-end's keys quit; the recent list must be allocated.
void run_page_loop(const std::string& path, const std::string& bytes, int32_t position, DocumentEncoding setting);

}  // namespace hanread_test
