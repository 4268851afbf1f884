// The command line's options and classic help switches, and what they print.
#pragma once

#include <cstdint>

// "/H", "/?" or "/HELP" in any letter case.
bool is_classic_help_switch(const char* argument);
// "--": what follows is a file name even if it begins with "-".
bool is_end_of_options(const char* argument);
// An argument that begins with "-" and is not "-" alone, which names standard input.
bool is_option(const char* argument);
bool is_standard_input_name(const char* argument);

// Prints what the option prints and returns its command (kCommandHelp, ...); an
// unknown option prints the usage on stderr and returns kCommandUsage.
int16_t run_option(const char* argument);

// The usage on stderr, after what went wrong with which argument.
void print_usage_error(const char* what, const char* argument);
