// The key-script parser on arbitrary text (HANREAD_KEYS and the none back-end's
// standard input use it).
//
// Checks: a script is read token by token, whitespace apart; a refusal names one of its
// tokens, which no other way of reading accepts; every word read comes back from its
// raw 0xHHHH form, and a played script ends in ESC.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/bios.h"
#include "platform/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string script(reinterpret_cast<const char*>(data), size);  // cut at a NUL below
  std::vector<uint16_t> keys;
  std::string bad_token;
  const bool parsed = key_script_parse(script.c_str(), &keys, &bad_token);

  std::istringstream tokens(script.c_str());
  std::vector<std::string> expected_tokens;
  for (std::string token; tokens >> token;) expected_tokens.push_back(token);

  if (!parsed) {
    FUZZ_CHECK(!bad_token.empty());
    uint16_t word = 0;
    FUZZ_CHECK(!key_token_word(bad_token, &word));
    bool among_tokens = false;
    for (const std::string& token : expected_tokens) among_tokens = among_tokens || token == bad_token;
    FUZZ_CHECK(among_tokens);
    return 0;
  }
  FUZZ_CHECK(keys.size() == expected_tokens.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    uint16_t word = 0;
    FUZZ_CHECK(key_token_word(expected_tokens[i], &word) && word == keys[i]);
    char raw[8];
    std::snprintf(raw, sizeof raw, "0x%04X", keys[i]);
    FUZZ_CHECK(key_token_word(raw, &word) && word == keys[i]);
  }
  key_script_install(keys);
  for (const uint16_t key : keys) FUZZ_CHECK(key_script_next() == key);
  FUZZ_CHECK(key_script_next() == kBiosKeyEsc);
  return 0;
}
