// The PC keyboard as the displays deliver it: every key the package's
// screens know has a name (the names of key scripts and of the README) and
// the BIOS keyboard word that INT 16h hands over for it (scan code in the
// high byte, character in the low byte).
//
// Printable characters (space to tilde) are not listed: their BIOS word
// holds the character.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace platform::devices {

struct KeyboardKey {
  std::string_view name;  // "F1", "S-F5", "A-x", "C-x", "Enter", ...
  uint16_t bios;          // INT 16h word
};

constexpr uint16_t KeyWord(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>(scan << 8 | character);
}
// A click of the mouse's first button, which no key gives; the display
// keeps the cell (Display::last_click, INT 33h function 03h).
inline constexpr uint16_t kMouseClickWord = KeyWord(0xFF, 0);

// Scan codes of the letter keys, a to z.
inline constexpr std::array<uint8_t, 26> kLetterScan = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The keys with a name of their own; Ctrl and Alt with a letter follow
// them in `KeyboardKeys()`.
inline constexpr KeyboardKey kNamedKeys[] = {
    {"F1", KeyWord(0x3B, 0)},      {"F2", KeyWord(0x3C, 0)},     {"F3", KeyWord(0x3D, 0)},
    {"F4", KeyWord(0x3E, 0)},      {"F5", KeyWord(0x3F, 0)},     {"F6", KeyWord(0x40, 0)},
    {"F7", KeyWord(0x41, 0)},      {"F8", KeyWord(0x42, 0)},     {"F9", KeyWord(0x43, 0)},
    {"F10", KeyWord(0x44, 0)},     {"F11", KeyWord(0x85, 0)},    {"F12", KeyWord(0x86, 0)},
    {"S-F1", KeyWord(0x54, 0)},    {"S-F2", KeyWord(0x55, 0)},   {"S-F3", KeyWord(0x56, 0)},
    {"S-F4", KeyWord(0x57, 0)},    {"S-F5", KeyWord(0x58, 0)},   {"S-F6", KeyWord(0x59, 0)},
    {"S-F7", KeyWord(0x5A, 0)},    {"S-F8", KeyWord(0x5B, 0)},   {"S-F9", KeyWord(0x5C, 0)},
    {"S-F10", KeyWord(0x5D, 0)},   {"C-F1", KeyWord(0x5E, 0)},   {"C-F2", KeyWord(0x5F, 0)},
    {"C-F3", KeyWord(0x60, 0)},    {"C-F4", KeyWord(0x61, 0)},   {"C-F5", KeyWord(0x62, 0)},
    {"C-F6", KeyWord(0x63, 0)},    {"C-F7", KeyWord(0x64, 0)},   {"C-F8", KeyWord(0x65, 0)},
    {"C-F9", KeyWord(0x66, 0)},    {"C-F10", KeyWord(0x67, 0)},  {"Enter", KeyWord(0x1C, 0x0D)},
    {"Tab", KeyWord(0x0F, 0x09)},  {"S-Tab", KeyWord(0x0F, 0)},  {"Esc", KeyWord(0x01, 0x1B)},
    {"Bksp", KeyWord(0x0E, 0x08)}, {"Up", KeyWord(0x48, 0)},     {"Down", KeyWord(0x50, 0)},
    {"Left", KeyWord(0x4B, 0)},    {"Right", KeyWord(0x4D, 0)},  {"Home", KeyWord(0x47, 0)},
    {"End", KeyWord(0x4F, 0)},     {"PgUp", KeyWord(0x49, 0)},   {"PgDn", KeyWord(0x51, 0)},
    {"C-PgUp", KeyWord(0x84, 0)},  {"C-PgDn", KeyWord(0x76, 0)}, {"Ins", KeyWord(0x52, 0)},
    {"Del", KeyWord(0x53, 0)},
};

inline constexpr std::string_view kLetterNames[2][26] = {
    {"C-a", "C-b", "C-c", "C-d", "C-e", "C-f", "C-g", "C-h", "C-i", "C-j", "C-k", "C-l", "C-m",
     "C-n", "C-o", "C-p", "C-q", "C-r", "C-s", "C-t", "C-u", "C-v", "C-w", "C-x", "C-y", "C-z"},
    {"A-a", "A-b", "A-c", "A-d", "A-e", "A-f", "A-g", "A-h", "A-i", "A-j", "A-k", "A-l", "A-m",
     "A-n", "A-o", "A-p", "A-q", "A-r", "A-s", "A-t", "A-u", "A-v", "A-w", "A-x", "A-y", "A-z"}};

inline constexpr size_t kKeyboardKeyCount = std::size(kNamedKeys) + 2 * 26;

// Every named key, then Ctrl with a letter (the control character; "C-a" to
// "C-z") and Alt with a letter (no character; "A-a" to "A-z").
inline constexpr std::array<KeyboardKey, kKeyboardKeyCount> kKeyboardKeys = [] {
  std::array<KeyboardKey, kKeyboardKeyCount> keys{};
  size_t n = 0;
  for (const KeyboardKey& key : kNamedKeys) keys[n++] = key;
  for (uint8_t i = 0; i < 26; ++i)
    keys[n++] = {kLetterNames[0][i], KeyWord(kLetterScan[i], static_cast<uint8_t>(i + 1))};
  for (uint8_t i = 0; i < 26; ++i) keys[n++] = {kLetterNames[1][i], KeyWord(kLetterScan[i], 0)};
  return keys;
}();

// The word a headless display hands over once its key script has run out:
// F10, the quit key, so that every run ends.
inline constexpr uint16_t kQuitKeyWord = KeyWord(0x44, 0);

// The word of a key name, matched without regard to case ("enter", "PgDn",
// "a-X"); 0 when no key has that name.
uint16_t KeyWordOfName(std::string_view name);
// The BIOS word of a printable character (space to tilde); 0 otherwise.
uint16_t CharacterWord(char c);
// The word of a code page 437 character outside ASCII (0x80 to 0xFF), as the
// PC hands it over when it is typed with Alt on the keypad: no scan code,
// the character; 0 for a character below 0x80.
constexpr uint16_t Cp437Word(uint8_t character) { return character >= 0x80 ? character : 0; }

}  // namespace platform::devices
