// The assertion report: prints where a required pointer was null and ends the program
// with status -100 (156 as the parent sees it).
#pragma once

#include <cstdint>

[[noreturn]] void assert_fail(const char* module_name, int32_t line);
