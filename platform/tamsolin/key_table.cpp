/*
 * Holds one table that ties together a key's name, its BIOS keyboard word, the one-byte code
 * programs see and the exit code the key causes, and answers lookups from any of these. The table
 * is built at compile time from a hand-written list followed by the Ctrl and Alt letters. Every
 * lookup scans from the front and returns the first match, so row order decides which key wins
 * when several share a code or an exit. Zero and the empty name mean "none" throughout.
 */
#include "platform/tamsolin/key_table.h"

#include <array>
#include <cctype>

namespace platform::tamsolin {
namespace {

// The scan code goes in the high byte and the character in the low one: Enter is 0x1C0D. Keys
// without a character have a low byte of 0, as F1 with 0x3B00.
constexpr uint16_t Word(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>(scan << 8 | character);
}

// Scan codes of the letter keys, a to z.
constexpr std::array<uint8_t, 26> kLetterScan = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Row 0 is Ctrl and row 1 is Alt. The columns run from a to z in step with kLetterScan, and
// BuildTable uses one index for both.
constexpr std::string_view kLetterNames[2][26] = {
    {"C-a", "C-b", "C-c", "C-d", "C-e", "C-f", "C-g", "C-h", "C-i", "C-j", "C-k", "C-l", "C-m",
     "C-n", "C-o", "C-p", "C-q", "C-r", "C-s", "C-t", "C-u", "C-v", "C-w", "C-x", "C-y", "C-z"},
    {"A-a", "A-b", "A-c", "A-d", "A-e", "A-f", "A-g", "A-h", "A-i", "A-j", "A-k", "A-l", "A-m",
     "A-n", "A-o", "A-p", "A-q", "A-r", "A-s", "A-t", "A-u", "A-v", "A-w", "A-x", "A-y", "A-z"}};

// The keys with a meaning of their own, then the letters with Ctrl and Alt.
constexpr KeyEntry kNamedKeys[] = {
    {"F1", Word(0x3B, 0), kHelpCode, 0, "help"},
    {"F2", Word(0x3C, 0), 188, 2, "command 2: save"},
    {"F3", Word(0x3D, 0), 189, 3, "command 3: leave"},
    {"F4", Word(0x3E, 0), 190, 4, "command 4"},
    {"F5", Word(0x3F, 0), 191, 5, "command 5"},
    {"F6", Word(0x40, 0), 192, 6, "command 6"},
    {"F7", Word(0x41, 0), 193, 7, "command 7"},
    {"F8", Word(0x42, 0), 194, 8, "command 8"},
    {"F9", Word(0x43, 0), 195, 18, "command 18: DOS shell"},
    {"F10", Word(0x44, 0), kQuitCode, 13, "command 13: quit"},
    {"F11", Word(0x85, 0), 197, 0, ""},
    {"F12", Word(0x86, 0), 198, 0, ""},
    {"S-F1", Word(0x54, 0), 212, 0, ""},
    {"S-F2", Word(0x55, 0), 213, 0, ""},
    {"S-F3", Word(0x56, 0), 214, 0, ""},
    {"S-F4", Word(0x57, 0), 215, 0, ""},
    {"S-F5", Word(0x58, 0), 216, 15, "command 15"},
    {"S-F6", Word(0x59, 0), 217, 16, "command 16"},
    {"S-F7", Word(0x5A, 0), 218, 17, "command 17: program menu"},
    {"S-F8", Word(0x5B, 0), 219, 18, "command 18"},
    {"S-F9", Word(0x5C, 0), 187, 17, "command 17: program menu"},
    {"S-F10", Word(0x5D, 0), 221, 23, "command 23: quit"},
    {"C-F1", Word(0x5E, 0), 222, 0, ""},
    {"C-F2", Word(0x5F, 0), 223, 0, ""},
    {"C-F3", Word(0x60, 0), 224, 0, ""},
    {"C-F4", Word(0x61, 0), 225, 0, ""},
    {"C-F5", Word(0x62, 0), 226, 0, ""},
    {"C-F6", Word(0x63, 0), 227, 0, ""},
    {"C-F7", Word(0x64, 0), 228, 0, ""},
    {"C-F8", Word(0x65, 0), 229, 27, "command 27"},
    {"C-F9", Word(0x66, 0), 230, 28, "command 28"},
    {"C-F10", Word(0x67, 0), 231, 0, ""},
    {"Enter", Word(0x1C, 0x0D), kEnterCode, 0, "next field; confirm"},
    {"Tab", Word(0x0F, 0x09), kTabCode, 0, "next field"},
    {"S-Tab", Word(0x0F, 0), kBackTabCode, 0, "previous field"},
    {"Esc", Word(0x01, 0x1B), kEscapeCode, 3, "command 3; cancel"},
    {"Bksp", Word(0x0E, 0x08), kBackspaceCode, 0, "delete before the cursor"},
    {"Up", Word(0x48, 0), kUpCode, 0, "field above"},
    {"Down", Word(0x50, 0), kDownCode, 0, "field below"},
    {"Left", Word(0x4B, 0), kLeftCode, 0, "cursor left"},
    {"Right", Word(0x4D, 0), kRightCode, 0, "cursor right"},
    {"Home", Word(0x47, 0), kHomeCode, 0, "start of the field"},
    {"End", Word(0x4F, 0), kEndCode, 0, "end of the text"},
    {"PgUp", Word(0x49, 0), kPageUpCode, 9, "command 9: page back"},
    {"PgDn", Word(0x51, 0), kPageDownCode, 10, "command 10: page forward"},
    {"C-PgUp", Word(0x84, 0), 132, 19, "command 19: page back"},
    {"C-PgDn", Word(0x76, 0), 246, 20, "command 20: page forward"},
    {"Ins", Word(0x52, 0), kInsertCode, 0, "insert or overwrite"},
    {"Del", Word(0x53, 0), kDeleteCode, 0, "delete under the cursor"},
    // Codes that only the programs' key hooks produce.
    {"", 0, 179, 27, "command 27"},
    {"", 0, 180, 28, "command 28"},
    {"", 0, 181, 17, "command 17"},
    {"", 0, 182, 18, "command 18"},
};

// Taken from the list itself, so a new row there enlarges the finished table without another edit.
constexpr size_t kNamedCount = sizeof kNamedKeys / sizeof kNamedKeys[0];

// The 52 extra places are the two runs of 26 letters. n carries on from one loop to the next, and
// the three loops together must fill the table exactly.
constexpr std::array<KeyEntry, kNamedCount + 52> BuildTable() {
  std::array<KeyEntry, kNamedCount + 52> table{};
  size_t n = 0;
  for (const KeyEntry& key : kNamedKeys) table[n++] = key;
  // For c, i is 2: the word is 0x2E03, the code 3 and the exit 23. The other Ctrl letters have no
  // exit.
  for (uint8_t i = 0; i < 26; ++i) {
    // Ctrl with a letter gives the control character; C-c quits like S-F10.
    table[n++] = KeyEntry{kLetterNames[0][i], Word(kLetterScan[i], static_cast<uint8_t>(i + 1)),
                          static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i == 2 ? 23 : 0),
                          i == 2 ? "command 23: quit" : ""};
  }
  for (uint8_t i = 0; i < 26; ++i) {
    // Alt with a letter: the scan code plus 128, so A-x is 173, a second help key.
    const uint8_t code = static_cast<uint8_t>(kLetterScan[i] + 0x80);
    // A-a, for example, has the word 0x1E00 and the code 0x9E. The letter scan codes run from 0x10
    // to 0x32, so these codes end at 0xB2 (178), just below the hook codes that start at 179.
    table[n++] = KeyEntry{kLetterNames[1][i], Word(kLetterScan[i], 0), code, 0,
                          code == kHelpCode ? "help" : ""};
  }
  return table;
}

// Has static storage, so the pointers, spans and names handed out below stay valid for the whole
// run.
constexpr auto kTable = BuildTable();

// Ignores case, so "s-f5" finds S-F5 and "a-X" finds A-x.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

// Includes the hook rows, whose name is empty and whose word is 0; a caller listing keys will meet
// them.
std::span<const KeyEntry> KeyTable() { return kTable; }

const KeyEntry* KeyByName(std::string_view name) {
  // Without this test an empty name would match the first hook row.
  if (name.empty()) return nullptr;
  for (const KeyEntry& key : kTable)
    if (SameName(key.name, name)) return &key;
  return nullptr;
}

const KeyEntry* KeyByWord(uint16_t bios) {
  // The hook rows carry 0 as their word, so 0 has to be turned away before the scan.
  if (bios == 0) return nullptr;
  for (const KeyEntry& key : kTable)
    if (key.bios == bios) return &key;
  return nullptr;
}

uint8_t KeyCode(uint16_t bios) {
  // The table goes first because its keys may carry a character too: Enter must give its own code,
  // not whatever its low byte holds. A word not listed falls back to its printable character, so
  // 0x1E61 gives 0x61; anything else gives 0.
  if (const KeyEntry* key = KeyByWord(bios)) return key->code;
  const uint8_t character = static_cast<uint8_t>(bios & 0xFF);
  return character >= 0x20 && character < 0x7F ? character : 0;
}

uint16_t CharacterWord(char c) {
  // Leaves the scan byte 0, which no listed key has, so KeyCode returns the same character: 'A'
  // becomes 0x0041 and then 0x41. Bytes outside 0x20 to 0x7E give 0.
  const auto character = static_cast<uint8_t>(c);
  return character >= 0x20 && character < 0x7F ? character : 0;
}

uint8_t ExitCode(uint8_t code) {
  // Rows without an exit are passed over rather than ending the search, so a later row with the
  // same code can still answer. Code 191 gives 5.
  for (const KeyEntry& key : kTable)
    if (key.code == code && key.exit != 0) return key.exit;
  return 0;
}

std::string_view KeyNameForExit(uint8_t exit) {
  if (exit == 0) return {};
  // Where keys share an exit the earlier row is named: 18 gives F9 rather than S-F8, and 3 gives
  // F3 rather than Esc. Nameless hook rows are skipped, since they offer nothing to show.
  for (const KeyEntry& key : kTable)
    if (key.exit == exit && !key.name.empty()) return key.name;
  return {};
}

}  // namespace platform::tamsolin
