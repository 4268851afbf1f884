#include "document/document.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

#include "document/ks_code_table.h"
#include "platform/dos_file.h"
#include "platform/wide_character.h"
#include "support/line_break.h"
#include "support/wide_placeholder.h"

namespace {

// Characters are decoded to the C library's wide characters, its own form, and held
// to what UTF-32 takes (see decode_characters).
constexpr const char* kCharacterCharset = "WCHAR_T";

constexpr int32_t kHeadSize = 64 * 1024;  // what auto looks at
// How far auto looks for the first byte that is not ASCII.
constexpr int32_t kAsciiScanLimit = 16 * 1024 * 1024;
// UTF-16 without a mark: at least half the code units plain text in one byte order,
// and at most an eighth as many in the other.
constexpr int32_t kPlainShareDivisor = 2;
constexpr int32_t kOtherOrderDivisor = 8;
constexpr uint16_t kFirstHangulSyllable = 0xAC00;
constexpr uint16_t kLastHangulSyllable = 0xD7A3;
constexpr uint32_t kAsciiEnd = 0x80;
constexpr uint32_t kNoBreakSpace = 0xA0;
constexpr uint32_t kBmpEnd = 0x10000;
constexpr uint32_t kLastCharacter = 0x10FFFF;
constexpr uint8_t kKsFirstByte = 0xA1;
constexpr uint8_t kUnknownNarrow = '?';
constexpr uint8_t kSpace = ' ';
constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Transcoding never gives fewer KS C 5601 bytes than a quarter of the source bytes
// (a UTF-8 character of four bytes becomes one cell at the least), so that far back a
// window is sure to be whole.
constexpr int32_t kMostSourceBytesPerByte = 4;
int32_t lookback(int32_t window_size) { return kMostSourceBytesPerByte * window_size; }
// Past a place that begins inside a character, that character ends within this many
// source bytes.
constexpr int32_t kLongestCharacter = 4;
// What a backward window keeps besides its 2,000 bytes: the bytes at and after its end
// place that are cut off at the end.
constexpr int32_t kBackwardSlack = 16;

constexpr int32_t kSourceBlock = 4096;
constexpr int32_t kDecodedBlock = kSourceBlock;
constexpr int32_t kOutputCapacity = kMostSourceBytesPerByte * kLargestTextWindow + 2 * kBackwardSlack + 2 * kSourceBlock;
constexpr int32_t kScanBlock = 256;
// How far back a CP949 character start is looked for, and the stretch whose decoding
// decides the pairing where none is found (see cp949_start_at_or_before).
constexpr int32_t kResyncReach = 64 * 1024;
constexpr int32_t kPairingStretch = 4 * 1024;

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// The source bytes of a decoded character, told by its value (no decoder takes an
// overlong form), for each bit width of the value: the base, and one more past each of
// the widths steps gives.
using CharacterLength = std::array<int8_t, 33>;
constexpr CharacterLength character_lengths(int base, std::array<int, 3> steps) {
  CharacterLength lengths{};
  for (int width = 0; width < static_cast<int>(lengths.size()); ++width) {
    lengths[width] = static_cast<int8_t>(base + (width > steps[0]) + (width > steps[1]) + (width > steps[2]));
  }
  return lengths;
}
constexpr int kAllWidths = 32;
constexpr CharacterLength kOneOrTwoBytes = character_lengths(1, {7, kAllWidths, kAllWidths});
constexpr CharacterLength kUtf16Length = character_lengths(2, {16, 16, kAllWidths});

struct EncodingFacts {
  const char* iconv_name;
  const char* label;
  const char* byte_order_mark;  // "" for none
  int16_t unit_size;            // bytes skipped at once over what cannot be decoded
  CharacterLength length;
  bool ascii_is_itself;         // a byte below 0x80 is that ASCII character
};

// Indexed by SourceEncoding.
constexpr EncodingFacts kEncodings[] = {
    {"EUC-KR", nullptr, "", 1, kOneOrTwoBytes, true},
    {"CP949", "CP949", "", 1, kOneOrTwoBytes, true},
    {"UTF-8", "UTF-8", "\xEF\xBB\xBF", 1, character_lengths(1, {7, 11, 16}), true},
    {"UTF-16LE", "UTF-16LE", "\xFF\xFE", 2, kUtf16Length, false},
    {"UTF-16BE", "UTF-16BE", "\xFE\xFF", 2, kUtf16Length, false},
};
constexpr SourceEncoding kMarkedEncodings[] = {SourceEncoding::kUtf8, SourceEncoding::kUtf16Le,
                                               SourceEncoding::kUtf16Be};

const EncodingFacts& facts(SourceEncoding encoding) { return kEncodings[static_cast<int>(encoding)]; }

struct OpenDocument {
  DosFile* file;
  int32_t size;
  SourceEncoding encoding;
  int32_t text_start;  // after the byte-order mark
  iconv_t decoder;
};

OpenDocument document = {nullptr, 0, SourceEncoding::kEucKr, 0, kNoConverter};

// KS C 5601 bytes with the place of each, as transcoding makes them. A backward
// window keeps only the newest bytes once it is full.
struct Output {
  uint8_t bytes[kOutputCapacity];
  TextPlace places[kOutputCapacity];
  uint32_t characters[kOutputCapacity];  // as document_window_characters tells
  int32_t length;
  int32_t window_size;  // of the window being made: what a full backward one keeps
  int32_t most;        // stop once this many bytes are made
  int32_t source_end;  // where the character after the last one made begins
  // The bytes are those from places[0] on to source_end: a forward window's, which
  // the next forward window, beginning inside it, takes up.
  bool continues;
};

Output output;

// The window read last: where it began and, when transcoded, the place of every byte.
// Those are the output's own, not copied for every window (the text view's windows are
// 32,000 bytes): only what reuses the output for anything else keeps a copy first.
struct LastWindow {
  TextPlace start;
  int16_t length;
  bool transcoded;
  bool more;      // transcoded text goes on after the window
  TextPlace end;  // the place after its last byte
  const TextPlace* places;
  const uint32_t* characters;
  TextPlace kept_places[kLargestTextWindow];
  uint32_t kept_characters[kLargestTextWindow];
};

LastWindow last_window;
uint32_t window_serial = 0;

bool transcoded() { return document.encoding != SourceEncoding::kEucKr; }

// The source offset `beyond` bytes after at, or the end when that lies past it: summed
// in 64 bits, since a position near the end of a 2 GiB file plus a length wraps in 32.
int32_t source_offset_after(int32_t at, int32_t beyond) {
  return static_cast<int32_t>(std::min<int64_t>(document.size, int64_t{at} + beyond));
}

// The file's bytes a caller lent: a page right after a search lies in its block.
struct LentSource {
  const uint8_t* bytes;
  int32_t start;
  int32_t length;
};
LentSource lent = {nullptr, 0, 0};

void withdraw_lent_source() { lent = LentSource{nullptr, 0, 0}; }

int32_t read_source(int32_t offset, uint8_t* bytes, int32_t count) {
  if (count <= 0) return 0;
  if (lent.bytes != nullptr && offset >= lent.start && int64_t{offset} + count <= int64_t{lent.start} + lent.length) {
    std::memcpy(bytes, lent.bytes + (offset - lent.start), static_cast<std::size_t>(count));
    return count;
  }
  dos_seek(document.file, offset, DosSeekOrigin::kStart);
  return static_cast<int32_t>(dos_read(bytes, 1, static_cast<std::size_t>(count), document.file));
}

// Character starts of a CP949 document met while transcoding, the first one in every
// 32 KiB stretch of the file, so that finding a start far back stops at the nearest one
// passed instead of scanning to the beginning of a run of bytes that may all lead or
// trail a pair (a whole file of Hangul without an ASCII byte). Each is kept as its
// offset in its stretch: 65,536 stretches of two bytes cover 2 GiB in 128 KiB, of which
// a document uses one entry for every 32 KiB of its size.
constexpr int kStretchShift = 15;
constexpr int32_t kStretchMask = (1 << kStretchShift) - 1;
constexpr int32_t kCheckpoints = (INT32_MAX >> kStretchShift) + 1;
constexpr uint16_t kNoCheckpoint = UINT16_MAX;

struct Checkpoints {
  bool kept;  // only CP949 needs them: the other encodings find a start nearby
  uint16_t starts[kCheckpoints];  // the first start passed in each stretch, or none
};

Checkpoints checkpoints;

void reset_checkpoints(bool kept, int32_t size) {
  checkpoints.kept = kept;
  std::fill_n(checkpoints.starts, (size >> kStretchShift) + 1, kNoCheckpoint);
}

void note_character_start(int32_t source) {
  uint16_t& start = checkpoints.starts[source >> kStretchShift];
  start = std::min(start, static_cast<uint16_t>(source & kStretchMask));
}

// The nearest start passed at or before offset and not before lowest, or -1.
int32_t checkpoint_at_or_before(int32_t offset, int32_t lowest) {
  for (int32_t stretch = offset >> kStretchShift; stretch >= std::max(0, lowest) >> kStretchShift; --stretch) {
    if (checkpoints.starts[stretch] == kNoCheckpoint) continue;
    const int32_t start = (stretch << kStretchShift) + checkpoints.starts[stretch];
    if (start <= offset) return start >= lowest ? start : -1;
  }
  return -1;
}

// Makes room in a full output. Only a backward window fills it, and its oldest bytes
// are not needed.
void drop_oldest_bytes(Output* out) {
  const int32_t keep = out->window_size + kBackwardSlack;
  const int32_t first = out->length - keep;
  std::memmove(out->bytes, out->bytes + first, static_cast<std::size_t>(keep));
  std::memmove(out->places, out->places + first, static_cast<std::size_t>(keep) * sizeof(TextPlace));
  std::memmove(out->characters, out->characters + first, static_cast<std::size_t>(keep) * sizeof(uint32_t));
  out->length = keep;
}

// character: what the byte stands for when its KS C 5601 code cannot say it, else 0.
// Every byte without a skip begins a character: transcoding begins only at starts.
void put_byte(Output* out, uint8_t byte, TextPlace place, uint32_t character = 0) {
  if (checkpoints.kept && place.skip == 0) note_character_start(place.source);
  if (out->length == kOutputCapacity) drop_oldest_bytes(out);
  out->bytes[out->length] = byte;
  out->places[out->length] = place;
  out->characters[out->length] = character;
  ++out->length;
}

// The KS C 5601 code a decoded character reads as: ASCII as itself, the no-break space
// as a space, else the two bytes of its code (lead << 8 | trail), or 0 when it has
// none. Chosen without branches, since text changes between ASCII and Hangul every
// few characters: the table has no code for ASCII nor for the no-break space.
static_assert(std::all_of(kKsCodes.begin(), kKsCodes.begin() + kAsciiEnd, [](uint16_t code) { return code == 0; }) &&
              kKsCodes[kNoBreakSpace] == 0);
uint32_t ks_code(uint32_t c) {
  return kKsCodes[c < kBmpEnd ? c : 0] | c * (c < kAsciiEnd) | kSpace * (c == kNoBreakSpace);
}

constexpr uint32_t kLargestOneByteCode = 0xFF;

// The KS C 5601 form of one decoded character into bytes; returns its length. Its
// code when it has one; else a wide character takes the placeholder's two-byte cell
// and a narrow one a '?'.
int16_t ks_form(uint32_t c, uint8_t* bytes) {
  const uint32_t code = ks_code(c);
  if (code > kLargestOneByteCode) {
    bytes[0] = static_cast<uint8_t>(code >> 8);
    bytes[1] = static_cast<uint8_t>(code);
    return 2;
  }
  if (code != 0 || c == 0) {
    bytes[0] = static_cast<uint8_t>(code);
    return 1;
  }
  if (unicode_is_wide(c)) {
    bytes[0] = kWidePlaceholderLead;
    bytes[1] = kWidePlaceholderTrail;
    return 2;
  }
  bytes[0] = kUnknownNarrow;
  return 1;
}

// Writes the KS C 5601 form of character c, which begins at source offset start, at
// index length of out's arrays (room for two); returns the new length. A placeholder
// keeps the character it stands for, for the text view to show.
int32_t write_form(Output* out, int32_t length, uint32_t c, int32_t start) {
  uint8_t form[2];
  const int16_t size = ks_form(c, form);
  const bool stands_for = size == 1 ? form[0] == kUnknownNarrow && c != kUnknownNarrow
                                    : form[0] == kWidePlaceholderLead && form[1] == kWidePlaceholderTrail;
  const uint32_t character = stands_for ? c : 0;
  out->bytes[length] = form[0];
  out->places[length] = TextPlace{start, 0};
  out->characters[length] = character;
  if (size == 1) return length + 1;
  out->bytes[length + 1] = form[1];
  out->places[length + 1] = TextPlace{start, 1};
  out->characters[length + 1] = character;
  return length + 2;
}

// write_form for a character that has a code, without branches; both bytes are
// written, the second of a one-byte code only to be written over.
int32_t write_character(Output* out, int32_t length, uint32_t c, int32_t start) {
  const uint32_t code = ks_code(c);
  if (code == 0 && c != 0) [[unlikely]] return write_form(out, length, c, start);
  const int32_t pair = code > kLargestOneByteCode;
  uint8_t* bytes = out->bytes + length;
  TextPlace* places = out->places + length;
  bytes[0] = static_cast<uint8_t>(code >> (pair * 8));
  bytes[1] = static_cast<uint8_t>(code);
  places[0] = TextPlace{start, 0};
  places[1] = TextPlace{start, 1};
  std::fill_n(out->characters + length, 2, 0);
  return length + 1 + pair;
}

// The UTF-16 code unit at p, in the document's byte order.
uint16_t utf16_unit(const uint8_t* p) {
  return static_cast<uint16_t>(document.encoding == SourceEncoding::kUtf16Be ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
}

bool is_high_surrogate(uint16_t unit) { return (unit & 0xFC00) == 0xD800; }
bool is_low_surrogate(uint16_t unit) { return (unit & 0xFC00) == 0xDC00; }

// (c | 1: NUL is as long as any ASCII character, and the width needs no test for 0.)
int32_t character_length(const CharacterLength& lengths, uint32_t c) { return lengths[std::bit_width(c | 1)]; }

// iconv into characters as a decoder to UTF-32 would: WCHAR_T, the C library's own
// form, is one conversion step from every encoding where UTF-32 takes two, but it also
// takes UTF-8's four-byte forms of values past U+10FFFF, which are no characters. The
// decoding ends before the first of those, with EILSEQ in *error as UTF-32's would
// (*in then lies past it: a caller that goes on finds it by the characters' lengths).
// Returns how many characters it gives; *error is 0 when iconv took all.
int32_t decode_characters(iconv_t decoder, char** in, std::size_t* in_left, uint32_t* characters, int32_t capacity,
                          int* error) {
  char* end = reinterpret_cast<char*>(characters);
  std::size_t out_left = static_cast<std::size_t>(capacity) * sizeof(uint32_t);
  const bool stopped = iconv(decoder, in, in_left, &end, &out_left) == static_cast<std::size_t>(-1);
  *error = stopped ? errno : 0;
  uint32_t* made_end = reinterpret_cast<uint32_t*>(end);
  // Looked for only when one is there, which a pass of vector steps tells (c >> 16 is
  // above 0x10 for those alone).
  int32_t any_beyond = 0;
  for (const uint32_t* c = characters; c < made_end; ++c) any_beyond |= static_cast<int32_t>(*c >> 16 > kLastCharacter >> 16);
  if (any_beyond == 0) return static_cast<int32_t>(made_end - characters);
  *error = EILSEQ;
  return static_cast<int32_t>(std::find_if(characters, made_end, [](uint32_t c) { return c > kLastCharacter; }) - characters);
}

// The source bytes to read for the bytes still wanted: a whole block, since paging on
// takes up what was read and decoded beyond a window, unless no more than a character
// or two is wanted (where a search hands over).
int32_t source_bytes_for(const Output* out) {
  return int64_t{out->most} - out->length > kScanBlock ? kSourceBlock : kScanBlock;
}

// The transcoder's work between calls: the source bytes read and the characters
// decoded from them. Paging forward, each window goes on where the last one stopped,
// and takes up what was decoded beyond it instead of reading and decoding it again.
struct Decoding {
  uint8_t source[kSourceBlock];
  uint32_t characters[kDecodedBlock];
  bool valid;           // the fields below are those of the open document
  bool decoded;         // a block of the bytes held is decoded, not yet all put
  bool ascii;           // that block is ASCII, put as it is
  int32_t asked_until;  // the bound transcoding was asked for
  int32_t until;        // where reading stops: that bound, or the end of a file cut short
  int32_t first;        // where in source the bytes held begin
  int32_t at;           // their source offset
  int32_t held;
  int32_t next_read;
  int32_t count;   // characters in the block
  int32_t put;     // of them, those put
  int32_t offset;  // where among the bytes held the first one not put begins
  int error;       // what iconv stopped at, or 0
};

Decoding decoding;

void forget_decoding() { decoding.valid = false; }

// Whether transcoding from `from` to until goes on with what was decoded last.
bool decoding_goes_on(int32_t from, int32_t until) {
  const Decoding& d = decoding;
  return d.valid && until == d.asked_until && from == d.at + (d.decoded ? d.offset : 0);
}

void start_decoding(int32_t from, int32_t until) {
  Decoding& d = decoding;
  d.valid = true;
  d.decoded = false;
  d.asked_until = until;
  d.until = until;
  d.first = 0;
  d.at = from;
  d.held = 0;
  d.next_read = from;
}

// Below 0x80, a byte of UTF-8 or CP949 is the ASCII character itself, and one that
// follows such a byte begins a character. Runs of them are found a word at a time and,
// from a word on, put as they are without iconv; text that changes between ASCII and
// Hangul every few bytes goes to iconv whole.
constexpr int32_t kWord = sizeof(uint64_t);
constexpr uint64_t kHighBits = 0x8080808080808080;

bool is_ascii_word(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return (word & kHighBits) == 0;
}

// The ASCII bytes at the start of bytes when a whole word of them begins it, else 0.
int32_t ascii_run(const uint8_t* bytes, int32_t count) {
  int32_t i = 0;
  while (i + kWord <= count && is_ascii_word(bytes + i)) i += kWord;
  if (i == 0) return 0;
  while (i < count && bytes[i] < kAsciiEnd) ++i;
  return i;
}

// Where iconv stops among bytes: at the first two words of ASCII bytes that an ASCII
// byte precedes (iconv takes a shorter run for less than a call of its own costs), else
// at their end.
int32_t decoded_stretch(const uint8_t* bytes, int32_t count) {
  for (int32_t i = kWord; i + 2 * kWord <= count; i += kWord) {
    if (bytes[i - 1] < kAsciiEnd && is_ascii_word(bytes + i) && is_ascii_word(bytes + i + kWord)) return i;
  }
  return count;
}

// Tops the source up when nearly empty (so that bytes skipped one by one cost no read)
// and takes the next block of what it holds: a run of ASCII, or what iconv decodes;
// false when nothing is left.
bool decode_block(const Output* out) {
  Decoding& d = decoding;
  if (d.held < kLongestCharacter) {
    std::memmove(d.source, d.source + d.first, static_cast<std::size_t>(d.held));
    d.first = 0;
    const int32_t wanted = std::min({d.until - d.next_read, kSourceBlock - d.held, source_bytes_for(out)});
    const int32_t got = read_source(d.next_read, d.source + d.held, wanted);
    d.next_read += got;
    if (got < wanted) d.until = d.next_read;  // a file cut short while open
    d.held += got;
  }
  if (d.held == 0) return false;
  const uint8_t* bytes = d.source + d.first;
  const bool copies = facts(document.encoding).ascii_is_itself;
  d.count = copies ? ascii_run(bytes, d.held) : 0;
  d.ascii = d.count > 0;
  d.error = 0;
  if (!d.ascii) {
    char* in = reinterpret_cast<char*>(d.source + d.first);
    std::size_t in_left = static_cast<std::size_t>(copies ? decoded_stretch(bytes, d.held) : d.held);
    d.count = decode_characters(document.decoder, &in, &in_left, d.characters, kDecodedBlock, &d.error);
  }
  d.put = 0;
  d.offset = 0;
  d.decoded = true;
  return true;
}

// The bytes of an ASCII block as they are, until out holds out->most bytes.
void put_ascii(Output* out) {
  Decoding& d = decoding;
  const int32_t length = out->length;
  const auto count = static_cast<int32_t>(std::min<int64_t>({d.count - d.put, int64_t{out->most} - length, kOutputCapacity - length}));
  const uint8_t* bytes = d.source + d.first + d.offset;
  const int32_t start = d.at + d.offset;
  std::memcpy(out->bytes + length, bytes, static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i) out->places[length + i] = TextPlace{start + i, 0};
  std::fill_n(out->characters + length, count, 0);
  // Every byte begins a character; the first in each stretch is the one kept.
  // In 64 bits: the stretch after the last one of the largest document lies past INT32_MAX.
  for (int64_t i = 0; checkpoints.kept && i < count; i = ((start + i) | kStretchMask) + 1 - start) {
    note_character_start(static_cast<int32_t>(start + i));
  }
  out->length = length + count;
  d.put += count;
  d.offset += count;
  out->source_end = d.at + d.offset;
  if (out->length == kOutputCapacity) drop_oldest_bytes(out);
}

// Puts the decoded characters not yet put until out holds out->most bytes;
// out->source_end is then where the next one begins.
void put_decoded(Output* out) {
  Decoding& d = decoding;
  if (d.ascii) {
    while (d.put < d.count && out->length < out->most) put_ascii(out);
    return;
  }
  // In locals: the byte stores could otherwise change any of them.
  const uint32_t* characters = d.characters;
  const CharacterLength& lengths = facts(document.encoding).length;
  const int32_t at = d.at;
  const int32_t count = d.count;
  const int32_t most = out->most;
  const bool noted = checkpoints.kept;
  int32_t put = d.put;
  int32_t offset = d.offset;
  int32_t length = out->length;
  while (put < count && length < most) {
    if (length + 2 > kOutputCapacity) {
      out->length = length;
      drop_oldest_bytes(out);
      length = out->length;
    }
    // As many as surely fit, two bytes each, and as many as are surely wanted: all
    // but the last of them leave out short of most bytes.
    const int64_t wanted = (int64_t{most} - length + 1) / 2;
    const int32_t last = put + static_cast<int32_t>(std::min<int64_t>({count - put, (kOutputCapacity - length) / 2, wanted}));
    for (; put < last; ++put) {
      const int32_t start = at + offset;
      if (noted) note_character_start(start);
      const uint32_t c = characters[put];
      length = write_character(out, length, c, start);
      offset += character_length(lengths, c);
    }
  }
  out->length = length;
  out->source_end = at + offset;
  d.put = put;
  d.offset = offset;
}

// Once all the block is put: what the decoder stopped at becomes one '?' for every
// byte skipped, and the bytes done with are dropped. False when no source is left.
bool end_block(Output* out) {
  Decoding& d = decoding;
  d.decoded = false;
  int32_t consumed = d.offset;
  // "Incomplete" with no more to read, or with as many bytes held as the longest
  // character has (glibc takes 0xF8..0xFD for the lead of five- and six-byte forms
  // and waits for all of them), is a sequence that no character begins.
  const bool incomplete_for_good =
      d.error == EINVAL && (d.next_read >= d.until || d.held - consumed >= kLongestCharacter);
  if (d.error == EILSEQ || incomplete_for_good) {
    // A UTF-16 code unit is skipped whole: its second '?' lies inside it, as the
    // second byte of a two-byte code does, so that decoding never starts there.
    const int32_t skipped = std::min<int32_t>(facts(document.encoding).unit_size, d.held - consumed);
    for (int32_t i = 0; i < skipped; ++i) {
      put_byte(out, kUnknownNarrow, TextPlace{d.at + consumed, static_cast<int16_t>(i)}, kReplacementCharacter);
    }
    consumed += skipped;
    out->source_end = d.at + consumed;
    iconv(document.decoder, nullptr, nullptr, nullptr, nullptr);
  }
  d.first += consumed;
  d.held -= consumed;
  d.at += consumed;
  return d.held > 0 || d.next_read < d.until;
}

// Appends to out the characters that begin in [from, until), from being a character's
// start, until out holds out->most bytes. A sequence that cannot be decoded becomes
// one '?' for every byte skipped. out->source_end is then where the next character
// begins.
void transcode(int32_t from, int32_t until, Output* out) {
  if (!decoding_goes_on(from, until)) start_decoding(from, until);
  iconv(document.decoder, nullptr, nullptr, nullptr, nullptr);
  out->source_end = from;
  while (out->length < out->most) {
    if (!decoding.decoded && !decode_block(out)) break;
    put_decoded(out);
    if (out->length >= out->most || !end_block(out)) break;
  }
}

// Character starts: a start at or before offset, found by what the bytes around it
// allow, without decoding from the text's start. It need not be the nearest one.
bool is_utf8_continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

int32_t utf8_start_at_or_before(int32_t offset) {
  uint8_t bytes[kLongestCharacter];
  const int32_t from = std::max(document.text_start, offset - (kLongestCharacter - 1));
  const int32_t got = read_source(from, bytes, offset - from + 1);
  // A byte that is no continuation starts a character; so does one with three
  // continuation bytes before it, which no sequence can hold.
  for (int32_t i = std::min(got, offset - from + 1) - 1; i >= 0; --i) {
    if (!is_utf8_continuation(bytes[i])) return from + i;
  }
  return offset;
}

int32_t utf16_start_at_or_before(int32_t offset) {
  const int32_t start = offset - (offset - document.text_start) % 2;
  if (start - 2 < document.text_start) return start;
  uint8_t bytes[4];
  if (read_source(start - 2, bytes, 4) < 4) return start;
  return is_high_surrogate(utf16_unit(bytes)) && is_low_surrogate(utf16_unit(bytes + 2)) ? start - 2 : start;
}

bool is_cp949_lead(uint8_t byte) { return byte >= 0x81 && byte <= 0xFE; }
bool is_cp949_trail(uint8_t byte) {
  return (byte >= 0x41 && byte <= 0x5A) || (byte >= 0x61 && byte <= 0x7A) || (byte >= 0x81 && byte <= 0xFE);
}

// How a stretch of CP949 decodes when its first byte begins a character.
struct Pairing {
  int32_t undecodable;  // bytes skipped
  int32_t syllables;    // Hangul syllables
};

bool is_hangul_syllable(uint32_t c) { return c >= kFirstHangulSyllable && c <= kLastHangulSyllable; }

// (CP949 decodes to no character past the BMP: what iconv gives is all there is.)
Pairing pairing_of(const uint8_t* bytes, int32_t count) {
  static uint32_t decoded[kPairingStretch];
  Pairing pairing{0, 0};
  iconv(document.decoder, nullptr, nullptr, nullptr, nullptr);
  char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes));
  auto in_left = static_cast<std::size_t>(count);
  while (in_left > 0) {
    char* decoded_end = reinterpret_cast<char*>(decoded);
    std::size_t out_left = sizeof decoded;
    const bool stopped = iconv(document.decoder, &in, &in_left, &decoded_end, &out_left) == static_cast<std::size_t>(-1);
    pairing.syllables += static_cast<int32_t>(std::count_if(decoded, reinterpret_cast<uint32_t*>(decoded_end), is_hangul_syllable));
    if (stopped && errno != E2BIG) {  // a pair that does not decode, or one cut by the stretch's end
      ++pairing.undecodable;
      ++in;
      --in_left;
      iconv(document.decoder, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return pairing;
}

// In a long run of bytes that may each lead or trail a pair, only the bytes themselves
// tell where the characters begin: the stretch before offset is decoded from its first
// byte and from its second, and the pairing taken is the one that decodes whole (fewer
// bytes skipped), else the one of more Hangul syllables (Korean text that is not ASCII
// is mostly Hangul, and a pairing shifted by a byte reads Hangul as Hanja and symbols),
// else the one whose starts lie an even distance from the text's start.
int32_t cp949_start_by_pairing(int32_t offset) {
  static uint8_t bytes[kPairingStretch + 1];
  const int32_t from = offset - kPairingStretch;
  // Both decode as many bytes, an even number, so that neither is cut inside a pair.
  const int32_t count = (read_source(from, bytes, kPairingStretch + 1) - 1) & ~1;
  const Pairing first = pairing_of(bytes, count);
  const Pairing second = pairing_of(bytes + 1, count);
  if (first.undecodable != second.undecodable) return first.undecodable < second.undecodable ? from : from + 1;
  if (first.syllables != second.syllables) return first.syllables > second.syllables ? from : from + 1;
  return (from - document.text_start) % 2 == 0 ? from : from + 1;
}

// A pair never begins on a byte that cannot lead one, nor ends on one that cannot
// trail one. The scan goes back to the nearest such sure start, or to the nearest start
// passed before, or to the text's start, but never further than kResyncReach: past
// that the pairing of the bytes before offset decides.
int32_t cp949_start_at_or_before(int32_t offset) {
  static uint8_t bytes[kSourceBlock + 1];
  const int32_t reach = offset - kResyncReach;
  const int32_t known = std::max(document.text_start, checkpoint_at_or_before(offset, reach));
  const int32_t floor = std::max(known, reach);
  int32_t i = offset;
  while (i > floor) {
    const int32_t from = std::max(floor, i - kSourceBlock);
    const int32_t got = read_source(from, bytes, i - from + 1);
    if (got < i - from + 1) return i;  // at the end of the text
    for (int32_t j = i; j > from; --j) {
      if (!is_cp949_lead(bytes[j - 1 - from]) || !is_cp949_trail(bytes[j - from])) return j;
    }
    i = from;
  }
  return known >= reach ? known : cp949_start_by_pairing(offset);
}

int32_t character_start_at_or_before(int32_t offset) {
  if (offset <= document.text_start) return document.text_start;
  switch (document.encoding) {
    case SourceEncoding::kUtf8:
      return utf8_start_at_or_before(offset);
    case SourceEncoding::kUtf16Le:
    case SourceEncoding::kUtf16Be:
      return utf16_start_at_or_before(offset);
    case SourceEncoding::kCp949:
      return cp949_start_at_or_before(offset);
    case SourceEncoding::kEucKr:
      break;
  }
  return offset;
}


// The text's start is shown as 0, so that the byte-order mark is part of the first page.
TextPlace shown_place(TextPlace place) {
  return place.source <= document.text_start && place.skip == 0 ? TextPlace{0, 0} : place;
}

// Makes the window of output's bytes [first, first + length), whose start is start
// and whose end is end.
int16_t take_window(int32_t first, int32_t length, TextPlace start, TextPlace end, bool more, uint8_t* window) {
  std::memcpy(window, output.bytes + first, static_cast<std::size_t>(length));
  window[length] = '\0';
  last_window.places = output.places + first;
  last_window.characters = output.characters + first;
  last_window.end = end;
  last_window.length = static_cast<int16_t>(length);
  last_window.transcoded = true;
  last_window.more = more;
  last_window.start = shown_place(length > 0 ? output.places[first] : start);
  ++window_serial;
  return last_window.length;
}

// Field by field: the arrays, which the file's own bytes do not use, stay untouched.
void set_file_window(TextPlace start, int16_t length) {
  last_window.start = start;
  last_window.length = length;
  last_window.transcoded = false;
  last_window.more = false;
  ++window_serial;
}

// The identity: the bytes of the file as they are.
int16_t read_file_window(int32_t start, uint8_t* window, int16_t size) {
  const int32_t got = read_source(start, window, size);
  window[got] = '\0';
  set_file_window(TextPlace{start, 0}, static_cast<int16_t>(got));
  return last_window.length;
}

// The index of place among the bytes made, or -1.
int32_t index_of(TextPlace place) {
  const TextPlace* end = output.places + output.length;
  const TextPlace* found = std::lower_bound(static_cast<const TextPlace*>(output.places), end, place, document_place_before);
  return found != end && found->source == place.source && found->skip == place.skip
             ? static_cast<int32_t>(found - output.places)
             : -1;
}

// The window read last keeps its places and characters while the output is put to
// another use.
void keep_last_window() {
  if (!last_window.transcoded || last_window.places == last_window.kept_places) return;
  std::copy(last_window.places, last_window.places + last_window.length, last_window.kept_places);
  std::copy(last_window.characters, last_window.characters + last_window.length, last_window.kept_characters);
  last_window.places = last_window.kept_places;
  last_window.characters = last_window.kept_characters;
}

// The output emptied for bytes made from a place of their own, with no bound but the
// source's end: nothing in it continues a forward window.
void start_unbounded_output() {
  output.length = 0;
  output.window_size = kTextWindowSize;
  output.most = INT32_MAX;
  output.continues = false;
}

// Paging forward, the new window begins inside the last one: its bytes from there on
// are kept where they are and only the rest is transcoded after them. They are moved to
// the output's front once a window's size lies before them, so that the move comes once
// in a window's worth of pages and what paging touches stays two windows large.
int16_t read_transcoded_window(TextPlace place, uint8_t* window, int16_t size) {
  int32_t kept = output.continues ? index_of(place) : -1;
  int32_t first = place.skip;  // the bytes made before the place
  if (kept >= 0) {
    if (kept > size) {
      output.length -= kept;
      std::memmove(output.bytes, output.bytes + kept, static_cast<std::size_t>(output.length));
      std::memmove(output.places, output.places + kept, static_cast<std::size_t>(output.length) * sizeof(TextPlace));
      std::memmove(output.characters, output.characters + kept, static_cast<std::size_t>(output.length) * sizeof(uint32_t));
      kept = 0;
    }
    first = kept;
  } else {
    output.length = 0;
    output.source_end = std::max(place.source, document.text_start);
  }
  output.most = first + size + 1;  // one byte more tells whether text follows
  output.window_size = size;
  if (output.length < output.most) transcode(output.source_end, document.size, &output);
  output.continues = true;
  first = std::min(first, output.length);
  const int32_t length = std::min<int32_t>(size, output.length - first);
  const bool more = output.length > first + length;
  const TextPlace end = more ? output.places[first + length] : TextPlace{output.source_end, 0};
  return take_window(first, length, place, end, more, window);
}

// The window that ends at place: transcoded from a character start far enough back
// that 2,000 bytes lie before place, or from the text's start.
int16_t read_transcoded_window_before(TextPlace place, uint8_t* window, int16_t size) {
  start_unbounded_output();
  output.window_size = size;
  const int32_t from = character_start_at_or_before(std::max(document.text_start, place.source - lookback(size)));
  // A place inside a character needs the whole character, and nothing after it.
  const int32_t until = source_offset_after(place.source, place.skip > 0 ? kLongestCharacter : 0);
  transcode(from, until, &output);
  while (output.length > 0 && !document_place_before(output.places[output.length - 1], place)) --output.length;
  const int32_t length = std::min<int32_t>(size, output.length);
  // Text follows the window when the place is inside a character or before the end.
  const bool more = place.skip > 0 || place.source < document.size;
  return take_window(output.length - length, length, TextPlace{0, 0}, place, more, window);
}

bool decodes_whole(const uint8_t* head, int32_t length, bool cut, const char* charset) {
  const iconv_t decoder = iconv_open(kCharacterCharset, charset);
  char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(head));
  std::size_t in_left = static_cast<std::size_t>(length);
  bool whole = true;
  while (in_left > 0) {
    static uint32_t decoded[kDecodedBlock];
    int error = 0;
    decode_characters(decoder, &in, &in_left, decoded, kDecodedBlock, &error);
    if (error == 0 || error == E2BIG) continue;
    // A character cut at the end of the head is whole in the file.
    whole = error == EINVAL && cut && in_left < static_cast<std::size_t>(kLongestCharacter);
    break;
  }
  iconv_close(decoder);
  return whole;
}

// The bytes of the UTF-8 character a lead begins, as its bits say: 0 for a byte that
// only continues one, -1 for the leads of forms longer than four bytes.
int32_t utf8_form_length(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC0) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return lead < 0xF8 ? 4 : -1;
}

// Whether the head holds what no UTF-8 decoder takes: a byte that only continues a
// character where one begins, or a lead that a byte not continuing it follows too soon.
// Only a filter, so that an EUC-KR document opens without the C library's converters;
// what else is UTF-8 and what not, iconv tells. EUC-KR breaks the forms within its
// first characters, and whatever breaks them iconv refuses too, so the filter looks
// only at the start of the head: a UTF-8 one is not scanned twice.
constexpr int32_t kFormFilterReach = 4 * 1024;
bool breaks_utf8_forms(const uint8_t* head, int32_t length) {
  for (int32_t i = 0; i < length;) {
    if (i + kWord <= length && is_ascii_word(head + i)) {
      i += kWord;
      continue;
    }
    const int32_t form = utf8_form_length(head[i]);
    if (form == 0) return true;
    if (form < 0) return false;
    for (int32_t k = 1; k < form; ++k) {
      if (i + k >= length) return false;
      if (!is_utf8_continuation(head[i + k])) return true;
    }
    i += form;
  }
  return false;
}

// A pair whose lead or trail lies below the EUC-KR range: one of CP949's own.
bool has_cp949_only_pair(const uint8_t* head, int32_t length) {
  for (int32_t i = 0; i + 1 < length;) {
    if (head[i] < kAsciiEnd) {
      ++i;
      continue;
    }
    if (head[i] < kKsFirstByte || head[i + 1] < kKsFirstByte) return true;
    i += 2;
  }
  return false;
}

// The length of the encoding's byte-order mark when the head begins with it, else 0.
int32_t mark_length(const uint8_t* head, int32_t length, SourceEncoding encoding) {
  const char* mark = facts(encoding).byte_order_mark;
  const auto size = static_cast<int32_t>(std::strlen(mark));
  return size > 0 && length >= size && std::memcmp(head, mark, static_cast<std::size_t>(size)) == 0 ? size : 0;
}

// How many code units of the head look like plain text in each byte order: ASCII (a
// zero byte beside an ASCII one) or a Hangul syllable.
struct PlainUnits {
  int32_t little_endian;
  int32_t big_endian;
};

// Without branches, so that the whole head is counted a vector at a time.
int32_t is_plain_unit(uint32_t unit) {
  return static_cast<int32_t>(unit - 1 < kAsciiEnd - 1) |
         static_cast<int32_t>(unit - kFirstHangulSyllable <= kLastHangulSyllable - kFirstHangulSyllable);
}

PlainUnits count_plain_units(const uint8_t* head, int32_t length) {
  PlainUnits plain{0, 0};
  for (int32_t i = 0; i + 1 < length; i += 2) {
    const uint32_t first = head[i];
    const uint32_t second = head[i + 1];
    plain.little_endian += is_plain_unit(second << 8 | first);
    plain.big_endian += is_plain_unit(first << 8 | second);
  }
  return plain;
}

bool has_zero_byte(const uint8_t* head, int32_t length) { return std::find(head, head + length, 0) != head + length; }

// UTF-16 without a mark: most code units plain text in one byte order and few in the
// other, and the whole head decodes in that order. A head without a zero byte that is
// whole CP949 (EUC-KR's pairs of Hangul read as big-endian units are Hangul syllables
// too) stays CP949's or EUC-KR's.
bool utf16_order_of_head(const uint8_t* head, int32_t length, bool cut, SourceEncoding* order) {
  const int32_t units = length / 2;
  const PlainUnits plain = count_plain_units(head, length);
  const auto plain_in = [units](int32_t these, int32_t others) {
    return units > 0 && these * kPlainShareDivisor >= units && others * kOtherOrderDivisor <= these;
  };
  SourceEncoding found;
  if (plain_in(plain.little_endian, plain.big_endian)) {
    found = SourceEncoding::kUtf16Le;
  } else if (plain_in(plain.big_endian, plain.little_endian)) {
    found = SourceEncoding::kUtf16Be;
  } else {
    return false;
  }
  if (!has_zero_byte(head, length) && decodes_whole(head, length, cut, "CP949")) return false;
  if (!decodes_whole(head, length, cut, facts(found).iconv_name)) return false;
  *order = found;
  return true;
}

const uint8_t* first_high_byte(const uint8_t* bytes, int32_t count) {
  return std::find_if(bytes, bytes + count, [](uint8_t byte) { return byte >= kAsciiEnd; });
}

// Where the first byte that is not ASCII lies, looking no further than kAsciiScanLimit
// so that opening stays quick; -1 when there is none there. The head already read is
// looked through first, and only what lies past it is read.
int32_t first_high_byte_offset(const uint8_t* head, int32_t head_length) {
  const uint8_t* high = first_high_byte(head, head_length);
  if (high != head + head_length) return static_cast<int32_t>(high - head);
  static uint8_t block[kHeadSize];
  const int32_t limit = std::min(document.size, kAsciiScanLimit);
  for (int32_t at = head_length; at < limit; at += kHeadSize) {
    const int32_t got = read_source(at, block, std::min(kHeadSize, limit - at));
    high = first_high_byte(block, got);
    if (high != block + got) return at + static_cast<int32_t>(high - block);
    if (got < std::min(kHeadSize, limit - at)) break;
  }
  return -1;
}

// Makes head the kHeadSize bytes from `from` (fewer at the file's end), keeping what of
// them the head of `length` bytes already holds; returns the new length.
int32_t move_head_to(uint8_t* head, int32_t length, int32_t from) {
  const int32_t kept = std::max(0, length - from);
  if (kept > 0) std::memmove(head, head + from, static_cast<std::size_t>(kept));
  const int32_t wanted = std::min(document.size - from, kHeadSize);
  return kept + read_source(from + kept, head + kept, wanted - kept);
}

// What auto decides: a byte-order mark; else UTF-16 by the file's first 64 KiB; else
// UTF-8 or CP949 by the 64 KiB from the first byte that is not ASCII (all before it
// reads the same in every one of them); else EUC-KR.
SourceEncoding detect_file() {
  static uint8_t head[kHeadSize];
  int32_t length = read_source(0, head, std::min(document.size, kHeadSize));
  for (SourceEncoding marked : kMarkedEncodings) {
    if (mark_length(head, length, marked) > 0) return marked;
  }
  SourceEncoding utf16 = SourceEncoding::kUtf16Le;
  if (utf16_order_of_head(head, length, document.size > length, &utf16)) return utf16;
  const int32_t from = first_high_byte_offset(head, length);
  if (from < 0) return SourceEncoding::kEucKr;
  length = move_head_to(head, length, from);
  const bool cut = document.size - from > length;
  if (!breaks_utf8_forms(head, std::min(length, kFormFilterReach)) && decodes_whole(head, length, cut, "UTF-8")) return SourceEncoding::kUtf8;
  if (has_cp949_only_pair(head, length) && decodes_whole(head, length, cut, "CP949")) return SourceEncoding::kCp949;
  return SourceEncoding::kEucKr;
}

// UTF-16 in the order its mark gives, else the order its head shows, else
// little-endian.
SourceEncoding utf16_byte_order() {
  static uint8_t head[kHeadSize];
  const int32_t length = read_source(0, head, std::min(document.size, kHeadSize));
  if (mark_length(head, length, SourceEncoding::kUtf16Be) > 0) return SourceEncoding::kUtf16Be;
  SourceEncoding order = SourceEncoding::kUtf16Le;
  if (mark_length(head, length, SourceEncoding::kUtf16Le) == 0) utf16_order_of_head(head, length, document.size > length, &order);
  return order;
}

SourceEncoding chosen_encoding(DocumentEncoding setting) {
  switch (setting) {
    case DocumentEncoding::kAuto:
      return detect_file();
    case DocumentEncoding::kEucKr:
      return SourceEncoding::kEucKr;
    case DocumentEncoding::kCp949:
      return SourceEncoding::kCp949;
    case DocumentEncoding::kUtf8:
      return SourceEncoding::kUtf8;
    case DocumentEncoding::kUtf16:
      return utf16_byte_order();
    case DocumentEncoding::kUtf16Le:
      return SourceEncoding::kUtf16Le;
    case DocumentEncoding::kUtf16Be:
      return SourceEncoding::kUtf16Be;
  }
  return SourceEncoding::kEucKr;
}

// The mark is skipped only when it is there, whichever way the encoding was chosen.
int32_t byte_order_mark_length(SourceEncoding encoding) {
  uint8_t head[kLongestCharacter] = {};
  return mark_length(head, read_source(0, head, std::min(document.size, kLongestCharacter)), encoding);
}

}  // namespace

SourceEncoding document_open(DosFile* file, int32_t size, DocumentEncoding setting) {
  document_close();
  document = OpenDocument{file, size, SourceEncoding::kEucKr, 0, kNoConverter};
  document.encoding = chosen_encoding(setting);
  wide_placeholder_set_shown(transcoded());
  if (transcoded()) {
    document.text_start = byte_order_mark_length(document.encoding);
    document.decoder = iconv_open(kCharacterCharset, facts(document.encoding).iconv_name);
  }
  set_file_window(TextPlace{0, 0}, 0);
  output.continues = false;
  forget_decoding();
  reset_checkpoints(document.encoding == SourceEncoding::kCp949, size);
  return document.encoding;
}

void document_close() {
  if (document.decoder != kNoConverter) iconv_close(document.decoder);
  document = OpenDocument{nullptr, 0, SourceEncoding::kEucKr, 0, kNoConverter};
  wide_placeholder_set_shown(false);
  withdraw_lent_source();
  ++window_serial;
}

void document_set_size(int32_t size) {
  document.size = size;
  forget_decoding();
  withdraw_lent_source();
  ++window_serial;
}

SourceEncoding document_encoding() { return document.encoding; }

const char* document_encoding_label(SourceEncoding encoding) { return facts(encoding).label; }

int16_t document_read_window(TextPlace place, uint8_t* window, int16_t size) {
  return transcoded() ? read_transcoded_window(place, window, size) : read_file_window(place.source, window, size);
}

int16_t document_read_window_before(TextPlace place, uint8_t* window, int16_t size) {
  if (transcoded()) return read_transcoded_window_before(place, window, size);
  // The size bytes before the place; near the start, the bytes from the start cut at
  // the place.
  const int32_t start = place.source - size;
  if (start >= 0) return read_file_window(start, window, size);
  read_file_window(0, window, size);
  last_window.length = std::min<int16_t>(last_window.length, static_cast<int16_t>(place.source));
  window[last_window.length] = '\0';
  return last_window.length;
}

const uint32_t* document_window_characters() { return last_window.transcoded ? last_window.characters : nullptr; }

TextPlace document_window_place(int16_t offset) {
  if (!last_window.transcoded) return TextPlace{last_window.start.source + offset, 0};
  if (offset == 0) return last_window.start;
  return shown_place(offset == last_window.length ? last_window.end : last_window.places[offset]);
}

uint32_t document_window_serial() { return window_serial; }

bool document_text_after(int16_t offset) {
  if (!last_window.transcoded) return static_cast<int64_t>(last_window.start.source) + offset < document.size;
  return offset < last_window.length || last_window.more;
}

TextPlace document_place_of(int32_t position) {
  const int32_t inside = std::clamp(position, 0, document.size);
  if (!transcoded()) return TextPlace{inside, 0};
  // From a character start at or before it, the last character that begins there or
  // before is the one that holds it.
  const int32_t from = character_start_at_or_before(inside);
  keep_last_window();
  start_unbounded_output();
  transcode(from, source_offset_after(inside, kLongestCharacter), &output);
  TextPlace place{from, 0};
  for (int32_t i = 0; i < output.length && output.places[i].source <= inside; ++i) place = output.places[i];
  return shown_place(TextPlace{place.source, 0});
}

TextPlace document_character_place(int32_t start) { return shown_place(TextPlace{std::clamp(start, 0, document.size), 0}); }

int32_t document_position_of(TextPlace place) { return place.source; }

bool document_place_before(TextPlace a, TextPlace b) {
  return a.source < b.source || (a.source == b.source && a.skip < b.skip);
}

bool document_is_text_start(TextPlace place) { return place.source == 0 && place.skip == 0; }

bool document_is_transcoded() { return transcoded(); }

int32_t document_character_start(int32_t offset) {
  return transcoded() ? character_start_at_or_before(std::clamp(offset, 0, document.size)) : offset;
}

// Encodings of one-byte units: their CR and LF bytes are never part of a character.
bool document_breaks_are_bytes() { return facts(document.encoding).unit_size == 1; }

int32_t document_paragraph_start(int32_t position, int32_t reach) {
  if (!document_breaks_are_bytes()) return -1;
  const int32_t from = std::max(0, position - std::min<int32_t>(reach, kTextWindowSize));
  // The byte at position too: a CR right before it ends no line when that is an LF.
  uint8_t bytes[kTextWindowSize + 1];
  const int32_t got = read_source(from, bytes, source_offset_after(position, 1) - from);
  for (int32_t i = std::min(got, position - from) - 1; i >= 0; --i) {
    const bool ends_line = bytes[i] == kLineFeed || (bytes[i] == kCarriageReturn && (i + 1 >= got || bytes[i + 1] != kLineFeed));
    if (ends_line) return from + i + 1;
  }
  return from == 0 ? 0 : -1;
}

namespace {

// Text read in blocks: its bytes and the source offset of each.
struct TextOut {
  uint8_t* bytes;
  int32_t* sources;
  int32_t length;
};

// Transcodes the characters that begin in [at, until), at most `most` bytes of them
// (a character that begins before until is read whole); returns where the next one
// begins, or until when none is left.
int32_t transcode_text(int32_t at, int32_t until, int32_t most, TextOut* out) {
  keep_last_window();
  start_unbounded_output();
  output.most = most;
  transcode(at, source_offset_after(until, kLongestCharacter), &output);
  int32_t made = 0;
  for (; made < output.length && output.places[made].source < until; ++made) {
    out->bytes[out->length] = output.bytes[made];
    out->sources[out->length] = output.places[made].source;
    ++out->length;
  }
  return made == 0 || made < output.length ? until : output.source_end;
}

// Searching reads a document through: each large block goes to iconv in one call, and
// the characters it gives are put straight into the KS text, each at the source offset
// its length steps to. What iconv stops at (a character it cannot decode, or one cut by
// the block) is left to the transcoder, as when paging.
int32_t read_converted_text(int32_t at, int32_t until, TextOut* out) {
  constexpr int32_t kBlock = 16 * kSourceBlock;
  static uint8_t source[kBlock];
  static uint32_t characters[kBlock];
  const CharacterLength lengths = facts(document.encoding).length;
  while (at < until) {
    const int32_t got = read_source(at, source, std::min<int32_t>(sizeof source, source_offset_after(until, kLongestCharacter) - at));
    if (got == 0) break;
    iconv(document.decoder, nullptr, nullptr, nullptr, nullptr);
    char* in = reinterpret_cast<char*>(source);
    std::size_t in_left = static_cast<std::size_t>(got);
    int error = 0;
    const int32_t count = decode_characters(document.decoder, &in, &in_left, characters, kBlock, &error);
    const int32_t starts_before = std::min(got, until - at);
    // In locals: the stores through bytes could otherwise be any of them.
    uint8_t* bytes = out->bytes;
    int32_t* sources = out->sources;
    int32_t length = out->length;
    int32_t i = 0;
    for (const uint32_t* c = characters; c < characters + count && i < starts_before; ++c) {
      const int16_t made = ks_form(*c, bytes + length);
      sources[length] = at + i;
      if (made == 2) sources[length + 1] = at + i;
      length += made;
      i += character_length(lengths, *c);
    }
    out->length = length;
    at += i;
    if (at >= until) break;
    if (i < starts_before) at = transcode_text(at, until, 1, out);
  }
  return out->length;
}

}  // namespace

int32_t document_read_text(int32_t from, int32_t until, uint8_t* bytes, int32_t* sources) {
  withdraw_lent_source();
  if (!transcoded()) return document_read_source(from, until, bytes);
  until = std::min(until, document.size);
  TextOut out{bytes, sources, 0};
  return read_converted_text(std::max(from, document.text_start), until, &out);
}

int32_t document_read_source(int32_t from, int32_t until, uint8_t* bytes) {
  withdraw_lent_source();
  return read_source(from, bytes, std::min(until, document.size) - from);
}

void document_lend_source(const uint8_t* bytes, int32_t start, int32_t length) {
  lent = LentSource{bytes, start, length};
}

int16_t document_ks_form(uint32_t character, uint8_t* bytes) { return ks_form(character, bytes); }

int32_t document_ks_text_of(const char* utf8, uint8_t* bytes, int32_t capacity) {
  const iconv_t decoder = iconv_open(kCharacterCharset, "UTF-8");
  if (decoder == kNoConverter) return -1;
  char* in = const_cast<char*>(utf8);
  std::size_t in_left = std::strlen(utf8);
  int32_t length = 0;
  bool whole = true;
  while (in_left > 0 && whole) {
    uint32_t decoded[kScanBlock];
    int error = 0;
    const int32_t count = decode_characters(decoder, &in, &in_left, decoded, kScanBlock, &error);
    whole = error == 0 || error == E2BIG;
    for (const uint32_t* c = decoded; c < decoded + count && whole; ++c) {
      uint8_t form[2];
      const int16_t size = ks_form(*c, form);
      whole = length + size <= capacity;
      if (whole) std::memcpy(bytes + length, form, static_cast<std::size_t>(size));
      length += size;
    }
  }
  iconv_close(decoder);
  return whole ? length : -1;
}
