// The open document as the page loop reads it: KS C 5601 text in windows of up to
// 2,000 bytes, whatever the file's own encoding. A KS C 5601 (EUC-KR) file is read
// byte for byte as it is; a UTF-8, UTF-16 or CP949 file is transcoded window by window,
// so that it pages exactly as its EUC-KR conversion would, while every position shown
// or stored is the source file's own byte offset. The file is never read whole, and
// nothing is kept that grows with it.
#pragma once

#include <cstdint>

#include "platform/settings.h"

struct DosFile;

// The encoding a document is read in, once decided.
enum class SourceEncoding : int16_t { kEucKr, kCp949, kUtf8, kUtf16Le, kUtf16Be };

// The page view's window; the text view reads larger ones, up to kLargestTextWindow.
inline constexpr int16_t kTextWindowSize = 2000;
inline constexpr int16_t kLargestTextWindow = 32000;

// A place in the KS C 5601 text: the source offset of a character and how many bytes
// of its KS C 5601 form lie before the place (1 when a page begins inside a two-byte
// code, as it may in the converted file after paging back).
struct TextPlace {
  int32_t source;
  int16_t skip;
};

// Takes the open file of the given size and decides its encoding: the setting, or for
// auto its byte-order mark, else its first 64 KiB. Reads nothing for euc-kr.
SourceEncoding document_open(DosFile* file, int32_t size, DocumentEncoding setting);
void document_close();
// The document grew (a spool that is still being read): size is its new length.
void document_set_size(int32_t size);

SourceEncoding document_encoding();
// The name of an encoding for titles and status lines; null for EUC-KR, which is
// never named.
const char* document_encoding_label(SourceEncoding encoding);

// The window of up to size bytes (at most kLargestTextWindow) that begins at place,
// into window (at least size + 1 bytes), NUL-terminated; returns its length.
int16_t document_read_window(TextPlace place, uint8_t* window, int16_t size = kTextWindowSize);
// The window of the last size bytes (all there are, from the text's start, when
// fewer) that ends at place, likewise.
int16_t document_read_window_before(TextPlace place, uint8_t* window, int16_t size = kTextWindowSize);

// For each byte of the window read last, what the document had there when the KS C
// 5601 text cannot say it: the character of a placeholder (both bytes of the wide
// one, the '?' of a narrow one), U+FFFD for a byte that could not be decoded, else 0.
// Null when the window is the file's own bytes.
const uint32_t* document_window_characters();

// The place of byte offset (0 to its length) of the window read last.
TextPlace document_window_place(int16_t offset);
// Whether any text follows byte offset of the window read last.
bool document_text_after(int16_t offset);
// Changes whenever the window read last may hold other bytes: at every window read,
// open, close and change of size.
uint32_t document_window_serial();

// The place where a page at a stored position begins: the character that holds it (a
// position outside the document is taken as its nearer end).
TextPlace document_place_of(int32_t position);
// The place of the character that begins at source offset start: what
// document_place_of gives for it, without looking for where the character begins.
TextPlace document_character_place(int32_t start);
// The source position shown and stored for a place; the text's start is 0, so that a
// byte-order mark belongs to the first page.
int32_t document_position_of(TextPlace place);
bool document_is_text_start(TextPlace place);

// Where the paragraph that holds the character at position begins, when that lies among
// the reach source bytes before it (reach at most kTextWindowSize): just after the last
// CR or LF that ends a line before it (a CR followed by LF does not), or the text's
// start; -1 when none lies there, or when the encoding's bytes cannot tell (UTF-16,
// whose code units may hold those bytes). Transcoding gives at most one KS C 5601 byte
// for every source byte, so the paragraph also begins within reach bytes of the text.
int32_t document_paragraph_start(int32_t position, int32_t reach);
// Whether a CR or LF byte of the source is always the character itself (all encodings
// but UTF-16).
bool document_breaks_are_bytes();

// Large blocks of the text, for reading it through rather than paging it.
bool document_is_transcoded();
// A character start at or before offset (offset itself for EUC-KR, whose pairs the
// reader finds for itself).
int32_t document_character_start(int32_t offset);
// The KS C 5601 text of the characters that begin in [from, until), from a character
// start, into bytes (never more than until - from + 1 of them: a character that
// begins before until is read whole); when the document is
// transcoded, the source offset of each byte's character into sources (as many
// entries). Returns the number of bytes.
int32_t document_read_text(int32_t from, int32_t until, uint8_t* bytes, int32_t* sources);
// The file's own bytes [from, until) into bytes; returns how many were read.
int32_t document_read_source(int32_t from, int32_t until, uint8_t* bytes);
// The file's own bytes [start, start + length), which the caller keeps unchanged in
// memory: what lies inside them is copied from there instead of read again, until
// the next document_read_text or document_read_source (which may fill them anew),
// open, close or change of size.
void document_lend_source(const uint8_t* bytes, int32_t start, int32_t length);
// The KS C 5601 form a transcoded document reads a decoded character as, into bytes
// (room for two); returns its length.
int16_t document_ks_form(uint32_t character, uint8_t* bytes);
// The KS C 5601 form of UTF-8 text as a transcoded document would read, into bytes
// (room for capacity); returns its length, or -1 when it does not fit or is no UTF-8.
int32_t document_ks_text_of(const char* utf8, uint8_t* bytes, int32_t capacity);
// Whether a lies before b in the text.
bool document_place_before(TextPlace a, TextPlace b);
