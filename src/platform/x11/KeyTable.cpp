#include "platform/x11/KeyTable.h"

namespace velmora::x11 {
namespace {

// Linux input codes beyond the main block and their DirectInput codes.
struct Extended {
  uint16_t linuxCode;
  uint8_t dik;
};

constexpr Extended kExtended[] = {
    {89, 0x73},   // RO (Brazilian / Japanese)        DIK_ABNT_C1
    {92, 0x79},   // Henkan                           DIK_CONVERT
    {93, 0x70},   // Katakana/Hiragana                DIK_KANA
    {94, 0x7B},   // Muhenkan                         DIK_NOCONVERT
    {96, 0x9C},   // keypad Enter                     DIK_NUMPADENTER
    {97, 0x9D},   // right Ctrl                       DIK_RCONTROL
    {98, 0xB5},   // keypad /                         DIK_DIVIDE
    {99, 0xB7},   // SysRq / Print                    DIK_SYSRQ
    {100, 0xB8},  // right Alt (AltGr)                DIK_RMENU
    {102, 0xC7},  // Home                             DIK_HOME
    {103, 0xC8},  // Up                               DIK_UP
    {104, 0xC9},  // Page Up                          DIK_PRIOR
    {105, 0xCB},  // Left                             DIK_LEFT
    {106, 0xCD},  // Right                            DIK_RIGHT
    {107, 0xCF},  // End                              DIK_END
    {108, 0xD0},  // Down                             DIK_DOWN
    {109, 0xD1},  // Page Down                        DIK_NEXT
    {110, 0xD2},  // Insert                           DIK_INSERT
    {111, 0xD3},  // Delete                           DIK_DELETE
    {113, 0xA0},  // Mute                             DIK_MUTE
    {114, 0xAE},  // Volume Down                      DIK_VOLUMEDOWN
    {115, 0xB0},  // Volume Up                        DIK_VOLUMEUP
    {116, 0xDE},  // Power                            DIK_POWER
    {117, 0x8D},  // keypad =                         DIK_NUMPADEQUALS
    {119, 0xC5},  // Pause                            DIK_PAUSE
    {121, 0xB3},  // keypad ,                         DIK_NUMPADCOMMA
    {124, 0x7D},  // Yen                              DIK_YEN
    {125, 0xDB},  // left Windows                     DIK_LWIN
    {126, 0xDC},  // right Windows                    DIK_RWIN
    {127, 0xDD},  // Menu                             DIK_APPS
    {128, 0x95},  // Stop                             DIK_STOP
    {140, 0xA1},  // Calculator                       DIK_CALCULATOR
    {142, 0xDF},  // Sleep                            DIK_SLEEP
    {143, 0xE3},  // Wake                             DIK_WAKE
    {155, 0xEC},  // Mail                             DIK_MAIL
    {156, 0xE6},  // Bookmarks                        DIK_WEBFAVORITES
    {157, 0xEB},  // Computer                         DIK_MYCOMPUTER
    {158, 0xEA},  // Back                             DIK_WEBBACK
    {159, 0xE9},  // Forward                          DIK_WEBFORWARD
    {163, 0x99},  // Next song                        DIK_NEXTTRACK
    {164, 0xA2},  // Play/Pause                       DIK_PLAYPAUSE
    {165, 0x90},  // Previous song                    DIK_PREVTRACK
    {166, 0xA4},  // Stop CD                          DIK_MEDIASTOP
    {172, 0xB2},  // Home page                        DIK_WEBHOME
    {173, 0xE7},  // Refresh                          DIK_WEBREFRESH
    {183, 0x64},  // F13                              DIK_F13
    {184, 0x65},  // F14                              DIK_F14
    {185, 0x66},  // F15                              DIK_F15
    {217, 0xE5},  // Search                           DIK_WEBSEARCH
    {226, 0xED},  // Media                            DIK_MEDIASELECT
};

// The main block, Esc (1) to F12 (88), has the same numbers in both schemes.
constexpr uint32_t kLastMainBlockCode = 88;

}  // namespace

uint8_t DirectInputCode(uint32_t xKeyCode) {
  if (xKeyCode < 9 || xKeyCode > 255) return 0;
  const uint32_t linuxCode = xKeyCode - 8;
  if (linuxCode <= kLastMainBlockCode) return static_cast<uint8_t>(linuxCode);
  for (const Extended& e : kExtended) {
    if (e.linuxCode == linuxCode) return e.dik;
  }
  return kKeyWithoutCode;
}

void KeymapToTable(const char (&keymap)[32], uint8_t (&table)[256]) {
  for (uint32_t code = 0; code < 256; ++code) {
    if ((static_cast<unsigned char>(keymap[code / 8]) >> (code % 8)) & 1u) {
      const uint8_t dik = DirectInputCode(code);
      if (dik != 0) table[dik] = 0x80;
    }
  }
}

}  // namespace velmora::x11
