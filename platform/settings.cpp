#include "platform/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/display.h"
#include "platform/key_script.h"
#include "platform/snapshot.h"
#include "platform/user_dirs.h"

Settings settings = {DocumentEncoding::kAuto, SymbolGlyphs::kBlank, HanjaGlyphs::kReading, Keymap::kClassic,
                     nullptr, nullptr, TerminalGraphics::kDetect, nullptr, ViewKind::kPage, kDefaultTextGrid,
                     kDefaultFontPattern};

namespace {

constexpr int kFontPatternSize = 256;

constexpr const char* kEnvironmentPrefix = "HANREAD_";
constexpr const char* kSettingsFileName = "hanread/settings";
constexpr char kCommentMark = '#';
constexpr char kAssignment = '=';

// One accepted spelling of a setting and the value it stands for; `listed` spellings
// are those the help and the messages name, the rest are other names for them.
struct SettingChoice {
  const char* name;
  int value;
  bool listed = true;
};

template <typename Enum>
constexpr SettingChoice choice(const char* name, Enum value, bool listed = true) {
  return SettingChoice{name, static_cast<int>(value), listed};
}

// Compared without regard to case, '-' and '_' (kAnySpelling), so "UTF8" and
// "euc_kr" are spellings of utf-8 and euc-kr too.
constexpr SettingChoice kEncodingChoices[] = {
    choice("auto", DocumentEncoding::kAuto),
    choice("euc-kr", DocumentEncoding::kEucKr),
    choice("cp949", DocumentEncoding::kCp949),
    choice("utf-8", DocumentEncoding::kUtf8),
    choice("utf-16le", DocumentEncoding::kUtf16Le),
    choice("utf-16be", DocumentEncoding::kUtf16Be),
    choice("utf-16", DocumentEncoding::kUtf16, false),
    choice("ucs-2le", DocumentEncoding::kUtf16Le, false),
    choice("ucs-2be", DocumentEncoding::kUtf16Be, false),
    choice("cseuckr", DocumentEncoding::kEucKr, false),
    choice("korean", DocumentEncoding::kEucKr, false),
    choice("ksc5601", DocumentEncoding::kEucKr, false),
    choice("ks_c_5601", DocumentEncoding::kEucKr, false),
    choice("ksx1001", DocumentEncoding::kEucKr, false),
    choice("iso-ir-149", DocumentEncoding::kEucKr, false),
    // The name Windows gives its code page 949 in mail and web pages.
    choice("ks_c_5601-1987", DocumentEncoding::kCp949, false),
    choice("uhc", DocumentEncoding::kCp949, false),
    choice("windows-949", DocumentEncoding::kCp949, false),
    choice("x-windows-949", DocumentEncoding::kCp949, false),
    choice("ms949", DocumentEncoding::kCp949, false),
};
constexpr SettingChoice kSymbolChoices[] = {choice("blank", SymbolGlyphs::kBlank), choice("drawn", SymbolGlyphs::kDrawn)};
constexpr SettingChoice kHanjaChoices[] = {choice("reading", HanjaGlyphs::kReading), choice("glyph", HanjaGlyphs::kGlyph)};
constexpr SettingChoice kKeymapChoices[] = {choice("classic", Keymap::kClassic), choice("extended", Keymap::kExtended)};
// Checked whichever display is chosen, so that a typo fails at once and not only on
// the day the terminal display is used.
constexpr SettingChoice kTerminalGraphicsChoices[] = {
    choice("text", TerminalGraphics::kText),   choice("symbols", TerminalGraphics::kSymbols),
    choice("sixel", TerminalGraphics::kSixel), choice("kitty", TerminalGraphics::kKitty),
    choice("iterm2", TerminalGraphics::kIterm2),
};
constexpr SettingChoice kViewChoices[] = {choice("page", ViewKind::kPage), choice("text", ViewKind::kText)};
// The value is the index of the name, which is what the display start-up is given.
constexpr SettingChoice kVideoChoices[] = {{"sdl", 0}, {"terminal", 1}, {"none", 2}};

enum class Spelling { kExact, kAnySpelling };

struct SettingEntry;
// Takes a setting's text (never empty) into `settings` or the platform's state; on
// text it cannot understand, false and *why, which follows the quoted text in the
// message ("is not understood; use ...").
using TakeSetting = bool (*)(const SettingEntry& entry, const char* text, std::string* why);

// One setting. Its name in the settings file is `name`; in the environment it is
// HANREAD_ and the name in capitals.
struct SettingEntry {
  const char* name;
  std::span<const SettingChoice> choices;  // empty for a value of a free form
  Spelling spelling;
  const char* form;  // how a value of a free form is written
  const char* default_text;
  const char* help;
  TakeSetting take;
};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string folded(const char* text, Spelling spelling) {
  std::string result;
  for (const char* p = text; *p != '\0'; ++p) {
    if (spelling == Spelling::kExact) {
      result += *p;
    } else if (*p != '-' && *p != '_') {
      result += ascii_lower(*p);
    }
  }
  return result;
}

const SettingChoice* find_choice(const SettingEntry& entry, const char* text) {
  const std::string wanted = folded(text, entry.spelling);
  for (const SettingChoice& c : entry.choices) {
    if (folded(c.name, entry.spelling) == wanted) return &c;
  }
  return nullptr;
}

// "a, b or c": the listed choices.
std::string listed_choices(const SettingEntry& entry, const char* comma, const char* last) {
  std::vector<const char*> names;
  for (const SettingChoice& c : entry.choices) {
    if (c.listed) names.push_back(c.name);
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += i == 0 ? "" : i + 1 == names.size() ? last : comma;
    text += names[i];
  }
  return text;
}

const SettingChoice* take_listed_choice(const SettingEntry& entry, const char* text, std::string* why) {
  const SettingChoice* found = find_choice(entry, text);
  if (found == nullptr) *why = "is not understood; use " + listed_choices(entry, ", ", " or ");
  return found;
}

template <auto field>
bool take_choice(const SettingEntry& entry, const char* text, std::string* why) {
  const SettingChoice* found = take_listed_choice(entry, text, why);
  if (found != nullptr) settings.*field = static_cast<std::remove_cvref_t<decltype(settings.*field)>>(found->value);
  return found != nullptr;
}

bool take_video(const SettingEntry& entry, const char* text, std::string* why) {
  const SettingChoice* found = take_listed_choice(entry, text, why);
  if (found != nullptr) settings.video = found->name;
  return found != nullptr;
}

bool take_palette(const SettingEntry&, const char* text, std::string* why) {
  if (display_parse_palette(text, &display_palette)) return true;
  *why = "is not understood; use INK,PAPER as RRGGBB,RRGGBB";
  return false;
}

bool take_keys(const SettingEntry&, const char* text, std::string* why) {
  std::vector<uint16_t> words;
  std::vector<uint32_t> characters;
  std::string bad_token;
  if (!key_script_parse(text, &words, &bad_token, &characters)) {
    *why = "holds an unknown key: " + bad_token;
    return false;
  }
  key_script_install(std::move(words), std::move(characters));
  return true;
}

bool take_snapshots(const SettingEntry&, const char* directory, std::string* why) {
  struct stat info;
  if (stat(directory, &info) != 0 || !S_ISDIR(info.st_mode) || access(directory, W_OK) != 0) {
    *why = "is not a writable directory";
    return false;
  }
  snapshot_set_directory(directory);
  return true;
}

std::string grid_name(TextGridSize size) { return std::to_string(size.columns) + "x" + std::to_string(size.rows); }

// "COLUMNSxROWS", each a whole number within the grids a page is laid out for.
bool parse_text_size(const char* text, TextGridSize* size) {
  int columns = 0;
  int rows = 0;
  int length = 0;
  if (std::strspn(text, "0123456789x") != std::strlen(text)) return false;
  if (std::sscanf(text, "%4dx%4d%n", &columns, &rows, &length) != 2 || text[length] != '\0') return false;
  if (columns < kSmallestTextGrid.columns || columns > kLargestTextGrid.columns) return false;
  if (rows < kSmallestTextGrid.rows || rows > kLargestTextGrid.rows) return false;
  *size = TextGridSize{static_cast<int16_t>(columns), static_cast<int16_t>(rows)};
  return true;
}

bool take_text_size(const SettingEntry&, const char* text, std::string* why) {
  if (parse_text_size(text, &settings.text_size)) return true;
  *why = "is not understood; use COLUMNSxROWS, from " + grid_name(kSmallestTextGrid) + " to " +
         grid_name(kLargestTextGrid);
  return false;
}

// The pattern is fontconfig's to read, when the window opens.
bool take_font(const SettingEntry&, const char* pattern, std::string* why) {
  static char kept[kFontPatternSize];
  if (std::strlen(pattern) >= sizeof kept) {
    *why = "is longer than " + std::to_string(sizeof kept - 1) + " characters";
    return false;
  }
  std::snprintf(kept, sizeof kept, "%s", pattern);
  settings.font_pattern = kept;
  return true;
}

// Every setting, in the order the help lists them. To add one: a field in Settings,
// its choices above (or a take function of its own), and a line here.
constexpr SettingEntry kSettings[] = {
    {"video", kVideoChoices, Spelling::kExact, nullptr, "",
     "the display (default: a window if one can open, else the terminal, else none)",
     take_video},
    {"keymap", kKeymapChoices, Spelling::kExact, nullptr, "classic", "the keys: the six of old, or a pager's too",
     take_choice<&Settings::keymap>},
    {"encoding", kEncodingChoices, Spelling::kAnySpelling, nullptr, "auto",
     "how the document's bytes are read; names in any case, and their other names", take_choice<&Settings::encoding>},
    {"symbols", kSymbolChoices, Spelling::kExact, nullptr, "blank",
     "a KS X 1001 symbol: a blank cell, or its glyph", take_choice<&Settings::symbols>},
    {"hanja", kHanjaChoices, Spelling::kExact, nullptr, "reading",
     "a Hanja: the Hangul syllable of its reading, or itself", take_choice<&Settings::hanja>},
    {"term_graphics", kTerminalGraphicsChoices, Spelling::kExact, nullptr, "",
     "forces how the terminal shows pages (default: the terminal is asked)", take_choice<&Settings::terminal_graphics>},
    {"view", kViewChoices, Spelling::kExact, nullptr, "page",
     "the palmtop's page, or text laid out on the screen's grid of cells", take_choice<&Settings::view>},
    {"text_size", {}, Spelling::kExact, "COLUMNSxROWS", "80x24",
     "the text view's grid without a screen, and its first window's", take_text_size},
    {"font", {}, Spelling::kExact, "PATTERN", kDefaultFontPattern,
     "the text view's font in a window, a fontconfig pattern (20 px unless it names a size)", take_font},
    {"palette", {}, Spelling::kExact, "INK,PAPER", "ffffff,000000", "the two colours, as hex RGB", take_palette},
    {"keys", {}, Spelling::kExact, "\"KEY KEY ...\"", "", "a key script, played instead of the keyboard", take_keys},
    {"snapshots", {}, Spelling::kExact, "DIR", "", "write the screen into DIR before each key", take_snapshots},
};
constexpr std::size_t kSettingCount = std::size(kSettings);

enum class SettingSource { kDefault, kFile, kEnvironment };

// What was taken for each setting, and from where, for --print-settings.
struct TakenSetting {
  SettingSource source;
  std::string text;
  int line;  // in the settings file
};
TakenSetting taken[kSettingCount];

std::string settings_file;
bool settings_file_found = false;

std::string environment_name(const SettingEntry& entry) {
  std::string name = kEnvironmentPrefix;
  for (const char* p = entry.name; *p != '\0'; ++p) name += *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
  return name;
}

// Names and values as the status line shows them: a setting may quote a file name.
[[noreturn]] void refuse(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "hanread: %s%s\n", display_printable_text(where.c_str()).c_str(),
               display_printable_text(what.c_str()).c_str());
  std::exit(kExitBadSetting);
}

// An empty text keeps the setting as it was.
void take(std::size_t index, const std::string& text, SettingSource source, int line, const std::string& quoted) {
  if (text.empty()) return;
  std::string why;
  if (!kSettings[index].take(kSettings[index], text.c_str(), &why)) refuse(quoted, " " + why);
  taken[index] = TakenSetting{source, text, line};
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string all_names() {
  std::string names;
  for (const SettingEntry& entry : kSettings) names += std::string(names.empty() ? "" : ", ") + entry.name;
  return names;
}

std::size_t setting_index(const std::string& name) {
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    if (name == kSettings[i].name) return i;
  }
  return kSettingCount;
}

// "name = value"; blank lines and lines that begin with '#' say nothing.
void take_file_line(const std::string& raw, int line_number) {
  const std::string line = trimmed(raw);
  if (line.empty() || line[0] == kCommentMark) return;
  const std::string where = settings_file + ":" + std::to_string(line_number) + ": ";
  const std::size_t assignment = line.find(kAssignment);
  if (assignment == std::string::npos) refuse(where, "expected name = value, found \"" + line + "\"");
  const std::string name = trimmed(line.substr(0, assignment));
  const std::string value = trimmed(line.substr(assignment + 1));
  const std::size_t index = setting_index(name);
  if (index == kSettingCount) refuse(where, "\"" + name + "\" is no setting; the settings are " + all_names());
  take(index, value, SettingSource::kFile, line_number, where + name + " = " + value);
}

std::string find_settings_file() {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  if (config_home != nullptr && config_home[0] == '/') return std::string(config_home) + "/" + kSettingsFileName;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/" + kSettingsFileName;
  return "";
}

// A file that is not there (or behind a directory this user may not search) is no
// error; one that is there but cannot be read is.
void read_settings_file() {
  settings_file = find_settings_file();
  struct stat info;
  if (settings_file.empty() || stat(settings_file.c_str(), &info) != 0) return;
  if (!S_ISREG(info.st_mode)) refuse(settings_file + ": ", "not a regular file");
  std::ifstream file(settings_file, std::ios::binary);
  if (!file) refuse(settings_file + ": ", std::strerror(errno));
  settings_file_found = true;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) take_file_line(line, number);
}

void read_environment() {
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    const std::string variable = environment_name(kSettings[i]);
    const char* text = std::getenv(variable.c_str());
    if (text != nullptr) take(i, text, SettingSource::kEnvironment, 0, variable + "=" + text);
  }
}

// The values a setting takes, as the help shows them: "a|b|c" or its form.
std::string values_of(const SettingEntry& entry) {
  return entry.choices.empty() ? entry.form : listed_choices(entry, "|", "|");
}

std::string source_of(std::size_t index) {
  switch (taken[index].source) {
    case SettingSource::kFile:
      return "file " + settings_file + ":" + std::to_string(taken[index].line);
    case SettingSource::kEnvironment:
      return "environment " + environment_name(kSettings[index]);
    case SettingSource::kDefault:
      break;
  }
  return "default";
}

// The text view draws symbols and takes the extended keys unless told otherwise.
void apply_text_view_defaults() {
  if (settings.view != ViewKind::kText) return;
  if (taken[setting_index("symbols")].source == SettingSource::kDefault) settings.symbols = SymbolGlyphs::kDrawn;
  if (taken[setting_index("keymap")].source == SettingSource::kDefault) settings.keymap = Keymap::kExtended;
}

}  // namespace

void settings_read() {
  for (TakenSetting& t : taken) t = TakenSetting{SettingSource::kDefault, "", 0};
  read_settings_file();
  read_environment();
  apply_text_view_defaults();
  settings.state_home = user_state_directory();
  settings.cache_home = user_cache_directory();
}

const char* settings_file_path() {
  if (settings_file.empty()) settings_file = find_settings_file();
  return settings_file.c_str();
}

void settings_print_help(std::FILE* out) {
  std::fprintf(out, "Settings, as HANREAD_NAME=VALUE in the environment or as name = value in %s\n",
               settings_file_path()[0] != '\0' ? settings_file_path() : "~/.config/hanread/settings");
  std::fprintf(out, "(the environment wins):\n");
  for (const SettingEntry& entry : kSettings) {
    std::fprintf(out, "  %s=%s\n      %s", entry.name, values_of(entry).c_str(), entry.help);
    if (entry.default_text[0] != '\0') std::fprintf(out, " (default: %s)", entry.default_text);
    std::fprintf(out, "\n");
  }
}

void settings_print_values(std::FILE* out) {
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    const std::string& text = taken[i].source == SettingSource::kDefault ? kSettings[i].default_text : taken[i].text;
    std::fprintf(out, "%-14s %-24s %s\n", kSettings[i].name, text.empty() ? "-" : text.c_str(), source_of(i).c_str());
  }
  if (!settings_file_found && !settings_file.empty()) std::fprintf(out, "(no settings file %s)\n", settings_file.c_str());
}
