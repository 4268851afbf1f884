// The command line: parse_command_line on an arbitrary argument vector (the input cut
// at its NUL bytes, after the program's own name).
//
// Checks: the outcome is one the parser has; the argument vector is left as typed
// whatever it is; a document to go on with is named in the buffer as an argument's
// upper-cased copy that fits, or as standard input's name; every other outcome leaves
// the buffer empty, and a name too long is refused only when an argument is that long.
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

bool names_an_argument(const std::vector<std::string>& arguments, const std::string& name) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i].size() < kPathBufferSize && upper(arguments[i]) == name) return true;
  }
  return false;
}

bool has_overlong_argument(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i].size() >= kPathBufferSize) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments = arguments_of(data, size);
  const std::vector<std::string> typed = arguments;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Exactly the buffer's size, so that AddressSanitizer sees a write past it.
  auto name_buffer = std::make_unique<char[]>(kPathBufferSize);
  std::memset(name_buffer.get(), 'x', kPathBufferSize);

  const int16_t result =
      parse_command_line(static_cast<int16_t>(arguments.size()), argv.data(), name_buffer.get());
  const std::string name(name_buffer.get(), strnlen(name_buffer.get(), kPathBufferSize));
  FUZZ_CHECK(name.size() < kPathBufferSize);
  FUZZ_CHECK(arguments == typed);  // left as typed
  switch (result) {
    case kCommandGoOn:
      FUZZ_CHECK(name == "(stdin)" || names_an_argument(typed, name));
      break;
    case kCommandNameTooLong:
      FUZZ_CHECK(has_overlong_argument(typed) && name.empty());
      break;
    case kCommandHelp:
    case kCommandNoArgument:
    case kCommandVersion:
    case kCommandPrintSettings:
    case kCommandUsage:
      FUZZ_CHECK(name.empty());
      break;
    default:
      fuzz_fail("an outcome that parse_command_line does not have");
  }
  return 0;
}
