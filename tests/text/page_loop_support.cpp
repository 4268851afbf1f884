/*
 * Supplies a display back-end that does nothing except ask the caller's function for keys, and
 * runs page_loop over a file written for the test. The global viewer must be filled in before
 * document_open and the loop, and the document is closed before the file handle beneath it.
 */
#include "tests/text/page_loop_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "app/hanread.h"
#include "document/document.h"
#include "platform/display.h"
#include "platform/dos_file.h"
#include "platform/frame_buffer.h"
#include "tests/text/text_test_support.h"

namespace hanread_test {

namespace {

int start_nothing() { return 0; }
int enter_nothing() { return 0; }
void leave_nothing() {}
void present_nothing(const uint8_t*) {}

}  // namespace

DisplayBackend keys_only_backend(uint16_t (*wait_key)()) {
  return DisplayBackend{"test", start_nothing, enter_nothing, leave_nothing, present_nothing, wait_key, nullptr};
}

void run_page_loop(const std::string& path, const std::string& bytes, int32_t position, DocumentEncoding setting) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // A failed ASSERT returns from this function only, so the calling test carries on after it.
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  // Closing flushes the buffered bytes, so the reopened file has the size given to the viewer.
  std::fclose(file);
  // Clears what an earlier run drew, so that old pixels cannot pass for this document's page.
  std::memset(frame_buffer, 0, sizeof frame_buffer);
  std::snprintf(viewer.document_name, sizeof viewer.document_name, "%s", path.c_str());
  viewer.document = dos_open(path.c_str(), DosOpenMode::kReadBinary);
  ASSERT_NE(viewer.document, nullptr) << path;
  viewer.file_size = static_cast<int32_t>(bytes.size());
  viewer.page_height = kPageHeight;
  viewer.lines_per_page = kLinesPerPage;
  viewer.position = position;
  document_open(viewer.document, viewer.file_size, setting);
  page_loop();
  document_close();
  dos_close(viewer.document);
}

}  // namespace hanread_test
