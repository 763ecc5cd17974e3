/*
 * Translates BIOS key words into one-byte key codes, and those codes into the command numbers on
 * which input ends. The table is built at compile time by joining the keyboard's key list with the
 * named codes here, followed by codes that have no key. A key press goes through KeyCode or
 * TypedCharacter, and the resulting code through ExitCode; KeyNameForExit goes the other way, from
 * a command to a key that gives it. The lookups scan in table order and the first match wins.
 */
#include "libraries/tamsolin/key_table.h"

#include <array>

#include "platform/devices/keyboard.h"

namespace libraries::tamsolin {
namespace {

struct NamedCode {
  std::string_view name;  // empty: a code without a key
  uint8_t code;
  // The command number the code gives; 0 means that it gives none.
  uint8_t exit;
  std::string_view use;
};

// The keys with a meaning of their own, then the letters with Ctrl and Alt.
constexpr NamedCode kNamedCodes[] = {
    {"F1", qv::interfaces::kHelpCode, 0, "help"},
    {"F2", 188, 2, "command 2: save"},
    {"F3", 189, 3, "command 3: leave"},
    {"F4", 190, 4, "command 4"},
    {"F5", 191, 5, "command 5"},
    {"F6", 192, 6, "command 6"},
    {"F7", 193, 7, "command 7"},
    {"F8", 194, 8, "command 8"},
    {"F9", qv::interfaces::kF9Code, 18, "command 18: DOS shell"},
    {"F10", qv::interfaces::kQuitCode, 13, "command 13: quit"},
    {"F11", 197, 0, ""},
    {"F12", 198, 0, ""},
    {"S-F1", 212, 0, ""},
    {"S-F2", 213, 12, "command 12: write the table as CSV"},
    {"S-F3", 214, 0, ""},
    {"S-F4", 215, 0, ""},
    {"S-F5", 216, 15, "command 15"},
    {"S-F6", 217, 16, "command 16"},
    {"S-F7", 218, 17, "command 17: program menu"},
    {"S-F8", 219, 18, "command 18"},
    {"S-F9", qv::interfaces::kShiftF9Code, 17, "command 17: program menu"},
    {"S-F10", 221, 23, "command 23: quit"},
    {"C-F1", 222, 0, ""},
    {"C-F2", 223, 0, ""},
    {"C-F3", 224, 0, ""},
    {"C-F4", 225, 0, ""},
    {"C-F5", 226, 0, ""},
    {"C-F6", 227, 0, ""},
    {"C-F7", 228, 0, ""},
    {"C-F8", qv::interfaces::kCtrlF8Code, 27, "command 27"},
    {"C-F9", qv::interfaces::kCtrlF9Code, 28, "command 28"},
    {"C-F10", 231, 0, ""},
    {"Enter", qv::interfaces::kEnterCode, 0, "next field; confirm"},
    {"Tab", qv::interfaces::kTabCode, 0, "next field"},
    {"S-Tab", qv::interfaces::kBackTabCode, 0, "previous field"},
    {"Esc", qv::interfaces::kEscapeCode, 3, "command 3; cancel"},
    {"Bksp", qv::interfaces::kBackspaceCode, 0, "delete before the cursor"},
    {"Up", qv::interfaces::kUpCode, 0, "field above"},
    {"Down", qv::interfaces::kDownCode, 0, "field below"},
    {"Left", qv::interfaces::kLeftCode, 0, "cursor left"},
    {"Right", qv::interfaces::kRightCode, 0, "cursor right"},
    {"Home", qv::interfaces::kHomeCode, 0, "start of the field"},
    {"End", qv::interfaces::kEndCode, 0, "end of the text"},
    {"PgUp", qv::interfaces::kPageUpCode, 9, "command 9: page back"},
    {"PgDn", qv::interfaces::kPageDownCode, 10, "command 10: page forward"},
    {"C-PgUp", 132, 19, "command 19: page back"},
    {"C-PgDn", 246, 20, "command 20: page forward"},
    {"Ins", qv::interfaces::kInsertCode, 0, "insert or overwrite"},
    {"Del", qv::interfaces::kDeleteCode, 0, "delete under the cursor"},
    // Codes that only the programs' key hooks produce.
    {"", qv::interfaces::kCommand27Code, 27, "command 27"},
    {"", qv::interfaces::kCommand28Code, 28, "command 28"},
    {"", qv::interfaces::kCommand17Code, 17, "command 17"},
    {"", qv::interfaces::kCommand18Code, 18, "command 18"},
};

// The entry of one key of the keyboard: its meaning from the list above, or
// for a letter with Ctrl the control character (C-c quits like S-F10) and
// with Alt the scan code plus 128 (so A-x is 173, a second help key).
constexpr KeyEntry EntryOf(const platform::devices::KeyboardKey& key) {
  // Named entries go first because their codes can differ from what the rules below would compute,
  // and because only they carry a command for function and paging keys.
  for (const NamedCode& named : kNamedCodes)
    if (named.name == key.name) return {key.name, key.bios, named.code, named.exit, named.use};
  // The low byte of a BIOS key word is the character, the high byte the scan code; a zero low byte
  // marks a key without a character.
  const auto character = static_cast<uint8_t>(key.bios & 0xFF);
  if (character != 0) {
    const bool quit = character == 3;
    return {key.name, key.bios, character, static_cast<uint8_t>(quit ? 23 : 0),
            quit ? "command 23: quit" : ""};
  }
  // Scan code 0x2D gives 0x2D + 0x80 = 173. The result is cut to a byte, so a scan code of 0x80 or
  // more would wrap to a low value: 0x85 would give 5.
  const auto code = static_cast<uint8_t>((key.bios >> 8) + 0x80);
  return {key.name, key.bios, code, 0, code == qv::interfaces::kHelpCode ? "help" : ""};
}

// Must equal the number of entries with an empty name in kNamedCodes. With more such entries
// BuildTable would write past the array, which fails to compile; with fewer, blank entries would
// remain at the end.
constexpr size_t kKeylessCount = 4;
constexpr size_t kTableSize = platform::devices::kKeyboardKeyCount + kKeylessCount;

constexpr std::array<KeyEntry, kTableSize> BuildTable() {
  std::array<KeyEntry, kTableSize> table{};
  size_t n = 0;
  // Keyboard keys keep the order of kKeyboardKeys, not that of kNamedCodes, and this order decides
  // which key the lookups find first.
  for (const auto& key : platform::devices::kKeyboardKeys) table[n++] = EntryOf(key);
  for (const NamedCode& named : kNamedCodes)
    if (named.name.empty()) table[n++] = {{}, 0, named.code, named.exit, named.use};
  return table;
}

constexpr auto kTable = BuildTable();

}  // namespace

std::span<const KeyEntry> KeyTable() { return kTable; }

// The name is turned into its key word first, so a name that yields word 0 gives null, as does a
// word that is not in the table.
const KeyEntry* KeyByName(std::string_view name) {
  return KeyByWord(platform::devices::KeyWordOfName(name));
}

const KeyEntry* KeyByWord(uint16_t bios) {
  // Entries without a key store 0 as their word, so without this test word 0 would find the first
  // of them.
  if (bios == 0) return nullptr;
  for (const KeyEntry& key : kTable)
    if (key.bios == bios) return &key;
  return nullptr;
}

uint8_t KeyCode(uint16_t bios) {
  if (const KeyEntry* key = KeyByWord(bios)) return key->code;
  const uint8_t character = static_cast<uint8_t>(bios & 0xFF);
  // Words outside the table count only as printable ASCII, 0x20 to 0x7E; the rest give 0, meaning
  // no code. Characters from 0x80 up are left to TypedCharacter.
  return character >= 0x20 && character < 0x7F ? character : 0;
}

uint8_t TypedCharacter(uint16_t bios) {
  const auto character = static_cast<uint8_t>(bios & 0xFF);
  // The whole word is compared, so a key that shares the low byte but has another scan code is not
  // taken as typed text.
  return bios == platform::devices::Cp437Word(character) ? character : 0;
}

uint8_t ExitCode(uint8_t code) {
  for (const KeyEntry& key : kTable)
    if (key.code == code && key.exit != 0) return key.exit;
  return 0;
}

std::string_view KeyNameForExit(uint8_t exit) {
  // Exit 0 stands for no command and would otherwise match the first key that has none.
  if (exit == 0) return {};
  for (const KeyEntry& key : kTable)
    if (key.exit == exit && !key.name.empty()) return key.name;
  return {};
}

}  // namespace libraries::tamsolin
