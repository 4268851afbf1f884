/*
 * Keeps one program-wide switch, off until set, without which the placeholder's code pair is not
 * recognised.
 */
#include "support/wide_placeholder.h"

namespace {

bool placeholder_shown = false;

}  // namespace

void wide_placeholder_set_shown(bool shown) { placeholder_shown = shown; }

bool wide_placeholder_shown() { return placeholder_shown; }

bool is_shown_wide_placeholder(uint8_t lead, uint8_t trail) {
  return placeholder_shown && lead == kWidePlaceholderLead && trail == kWidePlaceholderTrail;
}
