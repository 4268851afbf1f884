/*
 * Classifies command-line arguments and carries out the options. parse_command_line puts the
 * predicates to an argument and hands an option to run_option, which looks it up in kOptions,
 * prints its answer at once and returns a command that ends the run before a document is opened.
 * Nothing is remembered between calls.
 */
#include "app/command_options.h"

#include <cstdio>
#include <cstring>

#include "app/banner.h"
#include "app/hanread.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/settings.h"
#include "support/build_variant.h"
#include "support/data_path.h"
#include "support/strtool.h"

namespace {

constexpr const char* kHelpSwitches[] = {"/H", "/?", "/HELP"};
constexpr const char* kEndOfOptions = "--";
constexpr const char* kStandardInputName = "-";

struct CommandOption {
  const char* name;
  int16_t command;
};

constexpr CommandOption kOptions[] = {
    {"-h", kCommandHelp},
    {"--help", kCommandHelp},
    {"--version", kCommandVersion},
    {"--print-settings", kCommandPrintSettings},
};

void print_options_help() {
  console_write(
      "\nOptions, before the file name:\n"
      "  -h, --help        this help\n"
      "  --version         the program's version\n"
      "  --print-settings  every setting's value and where it came from\n"
      "  --                what follows is the file name, even if it begins with -\n"
      "  -                 read the document from standard input\n\n");
  settings_print_help(stdout);
}

}  // namespace

bool is_classic_help_switch(const char* argument) {
  // The length test leaves room in upper for the terminating NUL; a longer argument is simply no
  // switch.
  if (argument[0] != '/' || std::strlen(argument) >= kPathBufferSize) return false;
  char upper[kPathBufferSize];
  std::memcpy(upper, argument, std::strlen(argument) + 1);
  str_upper(upper);
  for (const char* help_switch : kHelpSwitches) {
    if (std::strcmp(upper, help_switch) == 0) return true;
  }
  return false;
}

bool is_end_of_options(const char* argument) { return std::strcmp(argument, kEndOfOptions) == 0; }

bool is_standard_input_name(const char* argument) { return std::strcmp(argument, kStandardInputName) == 0; }

// "--" passes this test too, so the caller must ask is_end_of_options first.
bool is_option(const char* argument) { return argument[0] == '-' && !is_standard_input_name(argument); }

int16_t run_option(const char* argument) {
  for (const CommandOption& option : kOptions) {
    // Only the whole spelling matches: "--help" is found, while "--hel" or "-hx" ends in the usage
    // error.
    if (std::strcmp(argument, option.name) != 0) continue;
    if (option.command == kCommandHelp) {
      show_banner(0);
      print_options_help();
    } else if (option.command == kCommandVersion) {
      console_printf("%s %s\n", build_variant::kProgramName, kBuildVersion);
    } else {
      // Every command but help and version lands here, so a new row in kOptions needs its own
      // branch above.
      settings_print_values(stdout);
    }
    return option.command;
  }
  print_usage_error("unrecognized option", argument);
  return kCommandUsage;
}

void print_usage_error(const char* what, const char* argument) {
  const char* program = build_variant::kProgramName;
  // The temporary string from display_printable_text lives until the call ends, which keeps its
  // c_str() valid.
  std::fprintf(stderr, "%s: %s '%s'\nUsage: %s [OPTION]... [FILE]\nTry '%s --help' for more information.\n", program,
               what, display_printable_text(argument).c_str(), program, program);
}
