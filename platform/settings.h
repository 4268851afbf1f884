// The settings: every one is read and checked here, once, at start-up and before
// graphics mode, from the settings file and then the environment (HANREAD_*), which
// wins; the rest of the program asks `settings`, never the environment. One table in
// settings.cpp names them all, and the help and --print-settings read it too. A
// value that cannot be understood ends the run with a message on stderr and status 2.
#pragma once

#include <cstdio>

#include "platform/text_grid.h"

// How the document's bytes are read. kUtf16 takes its byte order from the mark, else
// from the head of the document.
enum class DocumentEncoding { kAuto, kEucKr, kCp949, kUtf8, kUtf16, kUtf16Le, kUtf16Be };
// What a two-byte code that is neither a Hangul syllable nor a Hanja shows.
enum class SymbolGlyphs { kBlank, kDrawn };
// What a Hanja shows: the Hangul syllable of its reading, or itself.
enum class HanjaGlyphs { kReading, kGlyph };
// Which keys page: the original six, or those plus a pager's keys.
enum class Keymap { kClassic, kExtended };
// How the terminal display draws pages: found out by asking the terminal (kDetect), or
// forced: the page's text, Unicode symbol art, sixels, kitty graphics or iTerm2 images.
enum class TerminalGraphics { kDetect, kText, kSymbols, kSixel, kKitty, kIterm2 };

// How pages are made: the palmtop's page of bitmap glyphs, or text laid out on the
// screen's own grid of cells.
enum class ViewKind { kPage, kText };

// The window's text view font unless one is set: D2Coding, else a Korean monospace.
inline constexpr const char* kDefaultFontPattern = "D2Coding,monospace:lang=ko";

struct Settings {
  DocumentEncoding encoding;
  SymbolGlyphs symbols;
  HanjaGlyphs hanja;
  Keymap keymap;
  // The user's state directory: $XDG_STATE_HOME, else ~/.local/state. Null when
  // there is none that is an absolute path.
  const char* state_home;
  // The user's cache directory: $XDG_CACHE_HOME, else ~/.cache; null likewise.
  const char* cache_home;
  TerminalGraphics terminal_graphics;
  // The display asked for by name (sdl, terminal, none); null: chosen at start-up.
  const char* video;
  ViewKind view;
  // The text view's grid where no screen gives one (video=none).
  TextGridSize text_size;
  // The text view's font in the window: a fontconfig pattern.
  const char* font_pattern;
};

// The defaults until settings_read has run; tests may set fields directly.
extern Settings settings;

// Reads the settings file and then the environment into `settings` and the
// platform's own state (palette, key script, snapshots), refusing bad values.
void settings_read();

// The settings file: $XDG_CONFIG_HOME/hanread/settings, else
// ~/.config/hanread/settings; "" when there is no home to find it in.
const char* settings_file_path();

// One line a setting, for the help: its name, its values, what it does and its
// default.
void settings_print_help(std::FILE* out);
// One line a setting, after settings_read: its value and where it came from (the
// default, the file and its line, or the environment).
void settings_print_values(std::FILE* out);
