// The cell that stands for a wide character that KS X 1001 lacks (a Hangul syllable
// outside the 2,350, a CJK ideograph, an emoji) when a document is read through a
// transcoding. It is a two-byte code of a user-defined row, so that no real text
// means it; only while the open document is transcoded is it drawn as a small hollow
// box, and a KS C 5601 document that holds the code still draws nothing for it.
#pragma once

#include <cstdint>

inline constexpr uint8_t kWidePlaceholderLead = 0xC9;
inline constexpr uint8_t kWidePlaceholderTrail = 0xA1;

// Set by the document layer when it opens a document that it transcodes.
void wide_placeholder_set_shown(bool shown);

// True while the open document is transcoded, so that the placeholder is shown.
bool wide_placeholder_shown();

// True when the two-byte code is the placeholder and the placeholder is shown.
bool is_shown_wide_placeholder(uint8_t lead, uint8_t trail);
