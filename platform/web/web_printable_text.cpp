// Printable text by the browser's UTF-8 decoder (the worker's page.printable): a
// malformed sequence, a control or format character, a surrogate or an unassigned code
// point becomes '?'. The result is never longer than the text.
#include <emscripten.h>

#include <cstring>
#include <string>

#include "platform/display.h"

namespace {

EM_JS(void, decode_printable, (const char* text, int length, char* out, int size), {
  stringToUTF8(Module.hanreadPage.printable(HEAPU8.subarray(text, text + length)), out, size);
});

}  // namespace

std::string display_printable_text(const char* text) {
  const std::size_t length = std::strlen(text);
  std::string printable(length + 1, '\0');
  decode_printable(text, static_cast<int>(length), printable.data(), static_cast<int>(printable.size()));
  printable.resize(std::strlen(printable.c_str()));
  return printable;
}
