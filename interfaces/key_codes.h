// The key codes of Tamsolin's key set that mean something to the programs:
// the code that the library hands to a program's key hook for a key, and
// the codes without a key of their own that the hooks turn other codes
// into. The key table (key_table.h) gives every key its code and the exit
// code that code ends an edit with; the programs name the codes from here.
#pragma once

#include <cstdint>

namespace qv::interfaces {

inline constexpr uint8_t kHelpCode = 173;  // F1, also Alt-X
inline constexpr uint8_t kEnterCode = 13;
inline constexpr uint8_t kTabCode = 9;
inline constexpr uint8_t kBackTabCode = 143;
inline constexpr uint8_t kEscapeCode = 27;
inline constexpr uint8_t kBackspaceCode = 8;
inline constexpr uint8_t kUpCode = 200;
inline constexpr uint8_t kDownCode = 208;
inline constexpr uint8_t kLeftCode = 203;
inline constexpr uint8_t kRightCode = 205;
inline constexpr uint8_t kHomeCode = 199;
inline constexpr uint8_t kEndCode = 207;
inline constexpr uint8_t kPageUpCode = 201;
inline constexpr uint8_t kPageDownCode = 209;
inline constexpr uint8_t kInsertCode = 210;
inline constexpr uint8_t kDeleteCode = 211;
inline constexpr uint8_t kQuitCode = 196;  // F10
inline constexpr uint8_t kF9Code = 195;
inline constexpr uint8_t kShiftF9Code = 187;
inline constexpr uint8_t kCtrlF8Code = 229;
inline constexpr uint8_t kCtrlF9Code = 230;

// Codes without a key: each ends an edit with the command of its name.
inline constexpr uint8_t kCommand27Code = 179;
inline constexpr uint8_t kCommand28Code = 180;
inline constexpr uint8_t kCommand17Code = 181;
inline constexpr uint8_t kCommand18Code = 182;

}  // namespace qv::interfaces
