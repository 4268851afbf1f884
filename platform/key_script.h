// Key scripts: keys given as text, for scripted and headless runs. A token is a key
// name (esc enter space up down home end pgup pgdn left right tab backspace f1..f10),
// a single printable ASCII character, one non-ASCII UTF-8 character (typed text:
// kBiosTypedText), or 0xHHHH, the raw BIOS word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The BIOS word of one token; false when the token is none of the above.
bool key_token_word(const std::string& token, uint16_t* word);

// The character of a token that is typed text, else 0.
uint32_t key_token_character(const std::string& token);

// Whitespace-separated tokens into BIOS words; characters, when given, gets the
// character of every token (key_token_character). On an invalid token: false, and
// bad_token names it.
bool key_script_parse(const char* script, std::vector<uint16_t>* keys, std::string* bad_token,
                      std::vector<uint32_t>* characters = nullptr);

// The script that the keyboard stand-in plays instead of asking the back-end, with the
// characters of its typed text. Once it has run out every key is ESC, so a scripted run
// always ends.
void key_script_install(std::vector<uint16_t> keys, std::vector<uint32_t> characters = {});
bool key_script_active();
uint16_t key_script_next();
// Takes the next key only when it is word (a script's keys are all typed ahead, so work
// that polls for Esc finds one where the script has it next).
bool key_script_next_if(uint16_t word);
