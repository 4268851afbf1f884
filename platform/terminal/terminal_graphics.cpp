/*
 * Turns a graphics name into its kind by searching one table; the match is exact and
 * case-sensitive, and an unknown name leaves the caller's value as it was.
 */
#include "platform/terminal/terminal_graphics.h"

#include <cstring>

namespace {

struct GraphicsName {
  const char* name;
  TerminalGraphics graphics;
};
constexpr GraphicsName kGraphicsNames[] = {
    {"kitty", TerminalGraphics::kKitty},
    {"sixel", TerminalGraphics::kSixel},
    {"symbols", TerminalGraphics::kSymbols},
};

}  // namespace

bool terminal_parse_graphics(const char* text, TerminalGraphics* graphics) {
  for (const GraphicsName& entry : kGraphicsNames) {
    if (std::strcmp(entry.name, text) == 0) {
      *graphics = entry.graphics;
      return true;
    }
  }
  return false;
}
