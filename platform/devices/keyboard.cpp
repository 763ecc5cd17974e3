/*
 * Finds the keyboard word for a key name by a linear search of the key table, and for a character
 * by a range check; 0 means no match.
 */
#include "platform/devices/keyboard.h"

#include <cctype>

namespace platform::devices {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // tolower takes the value of an unsigned char, so bytes above 0x7F must not arrive negative.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

uint16_t KeyWordOfName(std::string_view name) {
  if (name.empty()) return 0;
  for (const KeyboardKey& key : kKeyboardKeys)
    if (SameName(key.name, name)) return key.bios;
  return 0;
}

uint16_t CharacterWord(char c) {
  const auto character = static_cast<uint8_t>(c);
  return character >= 0x20 && character < 0x7F ? character : 0;
}

}  // namespace platform::devices
