// Key scripts: keys given as text, for scripted and headless runs. A token is a key
// name (esc enter space up down home end pgup pgdn left right tab backspace f1..f10),
// a single printable ASCII character, or 0xHHHH, the raw BIOS word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The BIOS word of one token; false when the token is none of the above.
bool key_token_word(const std::string& token, uint16_t* word);

// Whitespace-separated tokens into BIOS words. On an invalid token: false, and
// bad_token names it.
bool key_script_parse(const char* script, std::vector<uint16_t>* keys, std::string* bad_token);

// The script that the keyboard stand-in plays instead of asking the back-end. Once it
// has run out every key is ESC, so a scripted run always ends.
void key_script_install(std::vector<uint16_t> keys);
bool key_script_active();
uint16_t key_script_next();
