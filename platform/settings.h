// The HANREAD_* settings: every one is read and checked here, once, at start-up and
// before graphics mode; the rest of the program asks `settings`, never the
// environment. A value that cannot be understood ends the run with a message on
// stderr and status 2.
#pragma once

// How the document's bytes are read.
enum class DocumentEncoding { kAuto, kEucKr, kCp949, kUtf8, kUtf16Le, kUtf16Be };
// What a two-byte code that is neither a Hangul syllable nor a Hanja shows.
enum class SymbolGlyphs { kBlank, kDrawn };
// What a Hanja shows: the Hangul syllable of its reading, or itself.
enum class HanjaGlyphs { kReading, kGlyph };
// Which keys page: the original six, or those plus a pager's keys.
enum class Keymap { kClassic, kExtended };
// How the terminal display draws pages: found out by asking the terminal (kDetect), or
// forced: the page's text, Unicode symbol art, sixels, kitty graphics or iTerm2 images.
enum class TerminalGraphics { kDetect, kText, kSymbols, kSixel, kKitty, kIterm2 };

struct Settings {
  DocumentEncoding encoding;
  SymbolGlyphs symbols;
  HanjaGlyphs hanja;
  Keymap keymap;
  // The user's state directory: $XDG_STATE_HOME, else ~/.local/state. Null when
  // there is none that is an absolute path.
  const char* state_home;
  TerminalGraphics terminal_graphics;
};

// The defaults until settings_read has run; tests may set fields directly.
extern Settings settings;

// Reads the environment into `settings` and the platform's own state (palette, key
// script, snapshots), refusing bad values. HANREAD_VIDEO is read by
// the display start-up.
void settings_read();
