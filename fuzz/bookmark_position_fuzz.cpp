// A stored bookmark position, any 32-bit value, against a document in every encoding,
// small or lying at the end of the largest file there can be (2 GiB less one byte):
// the place it gives must be a character start within the file at or before it, that
// gives itself back, and the windows at and before it must be whole.
//
// Input: one byte that picks the encoding setting (modulo the six settings), one byte
// whose lowest bit puts the document at the end of the largest file, four bytes of the
// position (least significant first), then the document's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "document/document.h"
#include "fuzz/fuzz_support.h"
#include "platform/dos_file.h"

namespace {

constexpr std::size_t kHeader = 6;
constexpr int kSettings = 6;
constexpr int32_t kLargestFile = INT32_MAX;

bool same(TextPlace a, TextPlace b) { return a.source == b.source && a.skip == b.skip; }

void check_window(int16_t length, const uint8_t* window, int32_t from, int32_t until) {
  FUZZ_CHECK(length >= 0 && length <= kTextWindowSize);
  FUZZ_CHECK(window[length] == 0);
  for (int16_t i = 0; i <= length; ++i) {
    const int32_t source = document_position_of(document_window_place(i));
    FUZZ_CHECK(source >= from && source <= until);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  const auto setting = static_cast<DocumentEncoding>(data[0] % kSettings);
  const bool at_the_end = (data[1] & 1) != 0;
  uint32_t stored = 0;
  for (int i = 0; i < 4; ++i) stored |= static_cast<uint32_t>(data[2 + i]) << (8 * i);
  int32_t position;
  std::memcpy(&position, &stored, sizeof position);
  const std::size_t length = size - kHeader;
  const int32_t file_size = at_the_end ? kLargestFile : static_cast<int32_t>(length);
  const std::string path = fuzz_scratch_dir() + "bookmarked.txt";
  fuzz_write_file(path, data + kHeader, length, static_cast<off_t>(file_size) - static_cast<off_t>(length));
  DosFile* file = dos_open(path.c_str(), DosOpenMode::kReadBinary);
  FUZZ_CHECK(file != nullptr);
  document_open(file, file_size, setting);

  const TextPlace place = document_place_of(position);
  const int32_t start = document_position_of(place);
  FUZZ_CHECK(start >= 0 && start <= file_size);
  FUZZ_CHECK(start <= (position < 0 ? 0 : position));
  FUZZ_CHECK(place.skip == 0);
  FUZZ_CHECK(same(document_place_of(start), place));

  static uint8_t window[kTextWindowSize + 1];
  check_window(document_read_window(place, window), window, start, file_size);
  if (!document_is_text_start(place)) {
    check_window(document_read_window_before(place, window), window, 0, start);
  }

  document_close();
  dos_close(file);
  return 0;
}
