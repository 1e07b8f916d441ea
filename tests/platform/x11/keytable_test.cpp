// The X key codes the input watch reads, in DirectInput numbering.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/x11/KeyTable.h"

namespace velmora::x11 {
namespace {

struct KeyCase {
  const char* key;
  uint32_t xKeyCode;  // as the X server's evdev keymap numbers it
  uint8_t dik;
};

const KeyCase kKeys[] = {
    // The main block: the same numbers, 8 apart.
    {"Esc", 9, 0x01},
    {"1", 10, 0x02},
    {"A", 38, 0x1E},
    {"Return", 36, 0x1C},
    {"left Ctrl", 37, 0x1D},
    {"left Shift", 50, 0x2A},
    {"left Alt", 64, 0x38},
    {"Space", 65, 0x39},
    {"F1", 67, 0x3B},
    {"keypad 7", 79, 0x47},
    {"keypad .", 91, 0x53},
    {"F11", 95, 0x57},
    {"F12", 96, 0x58},
    // The extended keys.
    {"keypad Enter", 104, 0x9C},
    {"right Ctrl", 105, 0x9D},
    {"keypad /", 106, 0xB5},
    {"Print", 107, 0xB7},
    {"right Alt", 108, 0xB8},
    {"Home", 110, 0xC7},
    {"Up", 111, 0xC8},
    {"Page Up", 112, 0xC9},
    {"Left", 113, 0xCB},
    {"Right", 114, 0xCD},
    {"End", 115, 0xCF},
    {"Down", 116, 0xD0},
    {"Page Down", 117, 0xD1},
    {"Insert", 118, 0xD2},
    {"Delete", 119, 0xD3},
    {"Pause", 127, 0xC5},
    {"left Windows", 133, 0xDB},
    {"right Windows", 134, 0xDC},
    {"Menu", 135, 0xDD},
    // Keys DirectInput has no number for still count as keys, above every real code.
    {"Linefeed", 109, 0xFF},
    {"Macro", 120, 0xFF},
    {"the last key code", 255, 0xFF},
    // Codes below 9 name no key.
    {"code 8", 8, 0x00},
    {"code 0", 0, 0x00},
};

TEST(KeyTable, EveryKeyHasItsDirectInputCode) {
  for (const KeyCase& k : kKeys) {
    EXPECT_EQ(DirectInputCode(k.xKeyCode), k.dik) << k.key;
  }
}

TEST(KeyTable, TheKeymapBecomesTheTableOfKeysDown) {
  char keymap[32] = {};
  // Esc (9), A (38) and Down (116) down.
  for (uint32_t code : {9u, 38u, 116u}) keymap[code / 8] = static_cast<char>(keymap[code / 8] | (1 << (code % 8)));
  uint8_t table[256];
  std::memset(table, 0, sizeof table);
  KeymapToTable(keymap, table);
  for (int i = 0; i < 256; ++i) {
    const bool down = i == 0x01 || i == 0x1E || i == 0xD0;
    EXPECT_EQ(table[i], down ? 0x80 : 0x00) << "code " << i;
  }
}

TEST(KeyTable, AKeyWithoutACodeLeavesEscTheFirstKeyDown) {
  char keymap[32] = {};
  for (uint32_t code : {9u, 109u}) keymap[code / 8] = static_cast<char>(keymap[code / 8] | (1 << (code % 8)));
  uint8_t table[256] = {};
  KeymapToTable(keymap, table);
  int first = -1;
  for (int i = 0; i < 256 && first < 0; ++i) {
    if (table[i] != 0) first = i;
  }
  EXPECT_EQ(first, 1);
  EXPECT_EQ(table[0xFF], 0x80);
}

}  // namespace
}  // namespace velmora::x11
