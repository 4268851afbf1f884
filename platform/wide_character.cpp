// East Asian widths by GLib's tables.
#include "platform/wide_character.h"

#include <glib.h>

bool unicode_is_wide(uint32_t character) { return g_unichar_iswide(character) != FALSE; }
