/*
 * Table-driven checks of two helpers: the percentage formed from a position and a file size, and
 * the key code that a scripted BIOS key word is read as.
 */
#include <gtest/gtest.h>

#include "app/hanread.h"
#include "platform/key_script.h"

namespace {

struct Share {
  int32_t position;
  int32_t file_size;
  // Rounded down: 899 of 900 is 99.89 percent and gives 99. A zero file size must give 0 rather
  // than divide.
  int32_t percent;
};

const Share kShares[] = {
    {0, 0, 0},  // an empty document
    {0, 900, 0},
    {300, 900, 33},
    {899, 900, 99},
    {21474837, 30000000, 71},  // position x 100 leaves the 32-bit range here
    {2147483646, 2147483647, 99},
    {1073741824, 2147483647, 50},
};

TEST(PositionPercent, FormedIn64Bits) {
  for (const Share& share : kShares) {
    EXPECT_EQ(position_percent(share.position, share.file_size), share.percent)
        << share.position << "/" << share.file_size;
  }
}

struct Key {
  // Scan code in the high byte, ASCII in the low: 0x1E61 reads as 0x61, while 0x4F00 has no ASCII
  // code and reads as 0x4F + 0x100 = 0x14F.
  uint16_t bios_word;
  KeyCode key;
};

const Key kKeys[] = {
    {0x011B, kKeyEsc},  {0x1C0D, kKeyEnter}, {0x3920, kKeySpace}, {0x5000, kKeyDown},
    {0x4800, kKeyUp},   {0x4700, kKeyHome},  {0x4F00, 0x14F},     {0x3B00, 0x13B},
    {0x1E61, 0x61},     {0xE00D, kKeyEnter},  // keypad Enter: the ASCII code counts
    {0x0F09, 0x09},     {0x0000, 0x100},
};

TEST(ReadKey, AsciiCodeElseScanCodePlus0x100) {
  std::vector<uint16_t> words;
  for (const Key& key : kKeys) words.push_back(key.bios_word);
  // The whole script goes in before the first read; the loop below then relies on the words coming
  // back in table order, one per call.
  key_script_install(words);
  for (const Key& key : kKeys) EXPECT_EQ(read_key(), key.key) << std::hex << key.bios_word;
}

}  // namespace
