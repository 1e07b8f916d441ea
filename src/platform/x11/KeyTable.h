// X key codes in DirectInput numbering. The X server numbers keys by the Linux input layer's
// codes plus 8; for the main block (Esc to F12) those codes are the DirectInput ones, the
// extended keys (arrows, Home, End, the right-hand modifiers, keypad Enter and /, ...) need a
// table. A key that DirectInput has no number for still counts as a key: it reads as
// kKeyWithoutCode, above every real code, so Esc (1) stays the lowest when held with it.
#pragma once

#include <cstdint>

namespace velmora::x11 {

constexpr uint8_t kKeyWithoutCode = 0xFF;

// The DirectInput code of an X key code; 0 for codes that name no key (below 9).
uint8_t DirectInputCode(uint32_t xKeyCode);

// Turns the 32-byte key bit map of XQueryKeymap into the 256-byte table (0x80 = down).
void KeymapToTable(const char (&keymap)[32], uint8_t (&table)[256]);

}  // namespace velmora::x11
