// The one table of Tamsolin's keys. Every key of the PC keyboard
// (platform/devices/keyboard.h: its name and the BIOS word INT 16h hands
// over for it) gets the library's key code that the programs' key hooks see,
// and the exit code that ends an edit when that key code reaches the end of
// the hook. A few key codes have no key of their own: the programs' hooks
// turn other codes into them, and they carry exit codes too.
//
// Printable characters (space to tilde) are not listed: their BIOS word
// holds the character and their key code is the character itself.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "interfaces/key_codes.h"

namespace libraries::tamsolin {

struct KeyEntry {
  std::string_view name;  // "F1", "S-F5", "A-x", "C-x", "Enter", ...; empty: a code without a key
  uint16_t bios;          // INT 16h word; 0 for a code without a key
  uint8_t code;           // the library's key code
  uint8_t exit;           // exit code of an edit ended by this code; 0: no exit
  std::string_view use;   // what the key does, for the help window and the README
};

std::span<const KeyEntry> KeyTable();

// Lookups; nullptr when the table has no such key. Names are matched
// without regard to case ("enter", "PgDn", "a-X").
const KeyEntry* KeyByName(std::string_view name);
const KeyEntry* KeyByWord(uint16_t bios);

// The key code of a BIOS word: the table's code, the character of a
// printable character, or 0 for a word the library does not know.
uint8_t KeyCode(uint16_t bios);
// The code page 437 character above ASCII of a word that types one (no
// scan code; é is 0x82); 0 for any other word. Such characters have no key
// code: theirs would be those of function keys.
uint8_t TypedCharacter(uint16_t bios);
// The exit code a key code ends an edit with; 0 when it does not end one.
uint8_t ExitCode(uint8_t code);
// The name of the first key whose code ends an edit with `exit`; empty when
// no key has one of its own.
std::string_view KeyNameForExit(uint8_t exit);

}  // namespace libraries::tamsolin
