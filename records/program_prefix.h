// The fields of DOS's 256-byte program segment prefix that the package and
// the libraries read, as offsets into a process's prefix (its segment is
// the process's key).
#pragma once

#include <cstdint>

namespace qv::records {

// The prefix's 256 bytes in paragraphs: a process's image follows them.
inline constexpr uint16_t kPrefixParagraphs = 0x10;
// Word: the segment of the process's environment, 0 for none.
inline constexpr uint16_t kPrefixEnvironmentOffset = 0x2C;
// The two FCBs DOS fills from the load parameters: the root loader's key and
// a link module's name travel in the first, the LoaderBlock pointer and the
// link marker in the second.
inline constexpr uint16_t kPrefixFirstFcbOffset = 0x5C;
inline constexpr uint16_t kPrefixSecondFcbOffset = 0x6C;
// The command tail: its length byte, then the text, ended by CR.
inline constexpr uint16_t kPrefixCommandTailOffset = 0x80;

}  // namespace qv::records
