/*
 * Sends console text to standard output, or gathers it in one string while held, so that the
 * release prints it in the order it was written.
 */
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

bool held = false;
std::string held_text;

}  // namespace

void console_write(const char* text) {
  if (held) {
    held_text += text;
  } else {
    std::fputs(text, stdout);
  }
}

void console_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  // Measuring uses up its va_list, so it works on a copy and args stays fresh for the second pass.
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length > 0) {
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    console_write(text.c_str());
  }
  va_end(args);
}

void console_flush() {
  if (!held) std::fflush(stdout);
}

void console_hold() { held = true; }

void console_release() {
  held = false;
  std::fputs(held_text.c_str(), stdout);
  held_text.clear();
  std::fflush(stdout);
}
