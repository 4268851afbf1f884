// The command line: parse_command_line on an arbitrary argument vector (the input cut
// at its NUL bytes, after the program's own name).
//
// Checks: the outcome is one of the four, and each leaves the name buffer as it says:
// a name that fits is copied whole and upper-cased, a help switch or a missing
// argument leaves it empty, a name too long for it is refused and leaves it empty too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/hanread.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr std::size_t kMostArguments = 8;

std::vector<std::string> arguments_of(const uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments = {"hanread"};
  std::size_t at = 0;
  while (at < size && arguments.size() <= kMostArguments) {
    const void* nul = std::memchr(data + at, 0, size - at);
    const std::size_t end = nul != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - data) : size;
    arguments.emplace_back(reinterpret_cast<const char*>(data + at), end - at);
    at = end + 1;
  }
  return arguments;
}

std::string upper(std::string text) {
  for (char& c : text) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return text;
}

bool is_help_switch(const std::string& upper_argument) {
  return upper_argument == "/H" || upper_argument == "/?" || upper_argument == "/HELP";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments = arguments_of(data, size);
  const std::string first = arguments.size() > 1 ? upper(arguments[1]) : "";
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Exactly the buffer's size, so that AddressSanitizer sees a write past it.
  auto name_buffer = std::make_unique<char[]>(kPathBufferSize);
  std::memset(name_buffer.get(), 'x', kPathBufferSize);

  const int16_t result =
      parse_command_line(static_cast<int16_t>(arguments.size()), argv.data(), name_buffer.get());
  const std::string name(name_buffer.get(), strnlen(name_buffer.get(), kPathBufferSize));
  switch (result) {
    case kCommandGoOn:
      FUZZ_CHECK(arguments.size() > 1 && !is_help_switch(first));
      FUZZ_CHECK(name.size() < kPathBufferSize);
      FUZZ_CHECK(name == first);
      FUZZ_CHECK(arguments[1] == first);  // upper-cased in place
      break;
    case kCommandHelp:
      FUZZ_CHECK(is_help_switch(first) && name.empty());
      break;
    case kCommandNoArgument:
      FUZZ_CHECK(arguments.size() == 1 && name.empty());
      break;
    case kCommandNameTooLong:
      FUZZ_CHECK(first.size() >= kPathBufferSize && name.empty());
      break;
    default:
      fuzz_fail("an outcome that parse_command_line does not have");
  }
  return 0;
}
