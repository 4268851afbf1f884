#include "platform/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/key_script.h"
#include "platform/snapshot.h"
#include "platform/user_dirs.h"

Settings settings = {DocumentEncoding::kAuto, SymbolGlyphs::kBlank, HanjaGlyphs::kReading, Keymap::kClassic,
                     nullptr, TerminalGraphics::kDetect};

namespace {

// One accepted spelling of a setting and the value it stands for.
struct SettingChoice {
  const char* name;
  int value;
};

constexpr SettingChoice kEncodingChoices[] = {
    {"auto", static_cast<int>(DocumentEncoding::kAuto)},       {"euc-kr", static_cast<int>(DocumentEncoding::kEucKr)},
    {"cp949", static_cast<int>(DocumentEncoding::kCp949)},     {"utf-8", static_cast<int>(DocumentEncoding::kUtf8)},
    {"utf-16le", static_cast<int>(DocumentEncoding::kUtf16Le)}, {"utf-16be", static_cast<int>(DocumentEncoding::kUtf16Be)},
};
constexpr SettingChoice kSymbolChoices[] = {
    {"blank", static_cast<int>(SymbolGlyphs::kBlank)},
    {"drawn", static_cast<int>(SymbolGlyphs::kDrawn)},
};
constexpr SettingChoice kHanjaChoices[] = {
    {"reading", static_cast<int>(HanjaGlyphs::kReading)},
    {"glyph", static_cast<int>(HanjaGlyphs::kGlyph)},
};
constexpr SettingChoice kKeymapChoices[] = {
    {"classic", static_cast<int>(Keymap::kClassic)},
    {"extended", static_cast<int>(Keymap::kExtended)},
};
// Checked whichever display is chosen, so that a typo fails at once and not only on
// the day the terminal display is used.
constexpr SettingChoice kTerminalGraphicsChoices[] = {
    {"text", static_cast<int>(TerminalGraphics::kText)},
    {"symbols", static_cast<int>(TerminalGraphics::kSymbols)},
    {"sixel", static_cast<int>(TerminalGraphics::kSixel)},
    {"kitty", static_cast<int>(TerminalGraphics::kKitty)},
    {"iterm2", static_cast<int>(TerminalGraphics::kIterm2)},
};

[[noreturn]] void refuse_setting(const char* message, const char* value) {
  std::fprintf(stderr, "hanread: %s: %s\n", message, value);
  std::exit(kExitBadSetting);
}

// An unset or empty variable keeps the default; anything else must be one of the
// choices, which the message lists.
template <typename Enum, std::size_t N>
void read_choice_setting(const char* variable, const SettingChoice (&choices)[N], Enum* field) {
  const char* text = std::getenv(variable);
  if (text == nullptr || text[0] == '\0') return;
  for (const SettingChoice& choice : choices) {
    if (std::strcmp(text, choice.name) == 0) {
      *field = static_cast<Enum>(choice.value);
      return;
    }
  }
  std::string accepted;
  for (std::size_t i = 0; i < N; ++i) {
    accepted += (i == 0 ? "" : i + 1 == N ? " or " : ", ");
    accepted += choices[i].name;
  }
  std::fprintf(stderr, "hanread: %s=%s is not understood; use %s\n", variable, text, accepted.c_str());
  std::exit(kExitBadSetting);
}

void read_palette_setting() {
  const char* palette = std::getenv("HANREAD_PALETTE");
  if (palette == nullptr) return;
  if (!display_parse_palette(palette, &display_palette)) {
    refuse_setting("HANREAD_PALETTE must be INK,PAPER as RRGGBB,RRGGBB", palette);
  }
}

void read_key_setting() {
  const char* keys = std::getenv("HANREAD_KEYS");
  if (keys == nullptr) return;
  std::vector<uint16_t> words;
  std::string bad_token;
  if (!key_script_parse(keys, &words, &bad_token)) refuse_setting("HANREAD_KEYS holds an unknown key", bad_token.c_str());
  key_script_install(std::move(words));
}

void read_snapshot_setting() {
  const char* directory = std::getenv("HANREAD_SNAPSHOTS");
  if (directory == nullptr || directory[0] == '\0') return;
  struct stat info;
  if (stat(directory, &info) != 0 || !S_ISDIR(info.st_mode) || access(directory, W_OK) != 0) {
    refuse_setting("HANREAD_SNAPSHOTS is not a writable directory", directory);
  }
  snapshot_set_directory(directory);
}

}  // namespace

void settings_read() {
  read_choice_setting("HANREAD_ENCODING", kEncodingChoices, &settings.encoding);
  read_choice_setting("HANREAD_SYMBOLS", kSymbolChoices, &settings.symbols);
  read_choice_setting("HANREAD_HANJA", kHanjaChoices, &settings.hanja);
  read_choice_setting("HANREAD_KEYMAP", kKeymapChoices, &settings.keymap);
  read_choice_setting("HANREAD_TERM_GRAPHICS", kTerminalGraphicsChoices, &settings.terminal_graphics);
  read_palette_setting();
  read_key_setting();
  read_snapshot_setting();
  settings.state_home = user_state_directory();
}
