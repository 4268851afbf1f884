// Whether a character takes two cells: East Asian wide or fullwidth.
#pragma once

#include <cstdint>

bool unicode_is_wide(uint32_t character);
