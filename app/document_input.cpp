#include "app/document_input.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/hanread.h"
#include "platform/bios.h"
#include "platform/display.h"
#include "platform/document_source.h"
#include "platform/dos_file.h"
#include "platform/key_script.h"

namespace {

// How long a page waits for its text before it shows what has come: long enough for
// a writer that is merely busy, short enough not to be felt.
constexpr int kPatienceMs = 200;
// More source bytes than a page's window takes in any encoding (four a KS byte at most).
constexpr int64_t kPageSourceBytes = 4 * kTextWindowSize + 1024;
// What auto looks at, and one byte more to tell that the document goes on.
constexpr int64_t kHeadBytes = 64 * 1024 + 1;
// How often End's wait shows its progress.
constexpr int kProgressMs = 250;
constexpr double kBytesPerMegabyte = 1e6;
constexpr int kNoTimeout = -1;

const char* last_encoding_label = nullptr;
int32_t last_percent = 0;

void take_length(int64_t length) {
  viewer.file_size = static_cast<int32_t>(std::min(length, kLargestDocumentSize));
  document_set_size(viewer.file_size);
}

bool more_may_come() { return source_is_spooled() && (!source_complete() || viewer.file_size < std::min(source_length(), kLargestDocumentSize)); }

std::string megabytes(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / kBytesPerMegabyte);
  return text;
}

void show_status_with(const std::string& note) {
  display_show_page_status(viewer.document_name, last_encoding_label, last_percent,
                           note.empty() ? nullptr : note.c_str());
}

std::string arrival_note() {
  if (!source_is_spooled()) return "";
  if (!source_complete()) return megabytes(source_length()) + " so far";
  return source_problem() != nullptr ? "cut short" : "";
}

}  // namespace

int64_t document_opening_size(DosFile* document) {
  if (source_is_spooled()) return std::min(source_wait(kHeadBytes, kPatienceMs), kLargestDocumentSize);
  dos_seek(document, 0, DosSeekOrigin::kEnd);
  return dos_tell(document);
}

void reach_kept_position(int32_t* position) {
  if (!source_is_spooled() || *position < viewer.file_size) return;
  take_length(source_wait(int64_t{*position} + kPageSourceBytes, kNoTimeout));
  if (*position >= viewer.file_size) *position = 0;
}

void follow_document(TextPlace place) {
  if (!more_may_come()) return;
  take_length(source_wait(static_cast<int64_t>(place.source) + kPageSourceBytes, kPatienceMs));
}

bool text_follows(const ShownPage& page) {
  if (page.text_after) return true;
  if (!source_is_spooled()) return false;
  if (more_may_come()) take_length(source_wait(static_cast<int64_t>(page.end.source) + 1, kPatienceMs));
  return page.end.source < viewer.file_size;
}

bool watch_arrival() {
  while (source_is_spooled() && !source_complete() && !key_script_active() && !bios_key_pending()) {
    if (bios_poll_key() == kBiosKeyEsc) return false;
    take_length(source_wait(kLargestDocumentSize + 1, kProgressMs));
    show_status_with(arrival_note());
  }
  return true;
}

bool whole_document_arrived() {
  if (!source_is_spooled()) return true;
  while (!source_complete()) {
    show_status_with("reading to the end, " + megabytes(source_length()) + "; Esc stops");
    // Presents the page with that status; Esc (or a quit) ends the wait, the page stays.
    if (bios_poll_key() == kBiosKeyEsc) {
      show_status_with(arrival_note());
      return false;
    }
    source_wait(kLargestDocumentSize + 1, kProgressMs);
  }
  take_length(source_length());
  return true;
}

void show_document_status(const char* encoding_label, int32_t percent) {
  last_encoding_label = encoding_label;
  last_percent = percent;
  show_status_with(arrival_note());
}

void report_document_problem() {
  if (const char* problem = source_problem()) {
    std::fprintf(stderr, "hanread: %s: %s\n", display_printable_text(viewer.document_name).c_str(), problem);
  }
}
