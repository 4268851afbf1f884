// The document layer on arbitrary bytes in every encoding: the windows it gives at any
// place, forward and backward, must be exactly the bytes of the one KS C 5601 text
// that reading forward from the start gives, with the same places.
//
// Input: one byte that picks the encoding setting (modulo the six settings), one byte n
// that repeats the rest 1 + n % 16 times (so that short inputs make documents of many
// windows, for the character starts found far back), then the document's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/document.h"
#include "fuzz/fuzz_support.h"
#include "platform/dos_file.h"

namespace {

constexpr std::size_t kHeader = 2;
constexpr int kSettings = 6;
constexpr int kMostRepeats = 16;
constexpr std::size_t kPlacesChecked = 24;

struct Text {
  std::string bytes;
  std::vector<TextPlace> places;  // of every byte, and one more for the end
};

bool same(TextPlace a, TextPlace b) { return a.source == b.source && a.skip == b.skip; }

std::string window_text(const uint8_t* window, int16_t length) {
  FUZZ_CHECK(length >= 0 && length <= kTextWindowSize);
  FUZZ_CHECK(window[length] == 0);
  return std::string(reinterpret_cast<const char*>(window), static_cast<std::size_t>(length));
}

// The whole text, window after window from the start.
Text read_forward(int32_t size) {
  static uint8_t window[kTextWindowSize + 1];
  Text text;
  TextPlace place{0, 0};
  for (;;) {
    const int16_t length = document_read_window(place, window);
    text.bytes += window_text(window, length);
    for (int16_t i = 0; i < length; ++i) text.places.push_back(document_window_place(i));
    place = document_window_place(length);
    FUZZ_CHECK(place.source >= 0 && place.source <= size);
    if (!document_text_after(length)) break;
    FUZZ_CHECK(length == kTextWindowSize);
  }
  text.places.push_back(place);
  return text;
}

// The windows at and before the place of byte at of the text.
void check_windows_at(const Text& text, std::size_t at) {
  static uint8_t window[kTextWindowSize + 1];
  const TextPlace place = text.places[at];
  const auto size = static_cast<std::size_t>(kTextWindowSize);

  const std::string before = window_text(window, document_read_window_before(place, window));
  const std::size_t start = at > size ? at - size : 0;
  FUZZ_CHECK(before == text.bytes.substr(start, at - start));
  for (std::size_t i = 0; i < before.size(); ++i) {
    FUZZ_CHECK(same(document_window_place(static_cast<int16_t>(i)), text.places[start + i]));
  }

  const std::string after = window_text(window, document_read_window(place, window));
  FUZZ_CHECK(after == text.bytes.substr(at, size));
  for (std::size_t i = 0; i < after.size(); ++i) {
    FUZZ_CHECK(same(document_window_place(static_cast<int16_t>(i)), text.places[at + i]));
  }
  FUZZ_CHECK(document_text_after(static_cast<int16_t>(after.size())) == (at + after.size() < text.bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  const auto setting = static_cast<DocumentEncoding>(data[0] % kSettings);
  const int repeats = 1 + data[1] % kMostRepeats;
  std::string document;
  for (int i = 0; i < repeats; ++i) document.append(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
  const std::string path = fuzz_scratch_dir() + "document.txt";
  fuzz_write_file(path, document.data(), document.size());
  DosFile* file = dos_open(path.c_str(), DosOpenMode::kReadBinary);
  FUZZ_CHECK(file != nullptr);
  const auto document_size = static_cast<int32_t>(document.size());
  document_open(file, document_size, setting);

  const Text text = read_forward(document_size);
  // Character starts (every place with no skip) and places inside codes alike, spread
  // over the text, and its end.
  for (std::size_t k = 0; k <= kPlacesChecked; ++k) {
    check_windows_at(text, text.bytes.size() * k / kPlacesChecked);
  }
  // A stored position of a character start gives that character back.
  for (std::size_t k = 0; k < kPlacesChecked && !text.bytes.empty(); ++k) {
    const TextPlace place = text.places[text.bytes.size() * k / kPlacesChecked];
    if (place.skip > 0) continue;
    const TextPlace found = document_place_of(document_position_of(place));
    FUZZ_CHECK(document_position_of(found) == document_position_of(place));
  }

  document_close();
  dos_close(file);
  return 0;
}
