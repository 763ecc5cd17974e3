// Where the platform's own pieces sit in conventional memory. Programs never
// rely on these: they find DOS data through INT 21h, the drivers through
// their interrupts, and memory blocks through the memory control block chain.
#pragma once

#include <cstdint>

namespace platform::layout {

inline constexpr uint16_t kBiosDataSegment = 0x0040;
// DOS kernel data: list of lists, busy and critical-error flags, the code
// addresses of its interrupt handlers. 0x0060 to 0x009F.
inline constexpr uint16_t kDosDataSegment = 0x0060;
inline constexpr uint16_t kDosDataParagraphs = 0x40;
// XMS driver: its entry point. 0x00A0 to 0x00AF.
inline constexpr uint16_t kXmsDriverSegment = 0x00A0;
// EMS driver: device header with "EMMXXXX0" at offset 0Ah, then its INT 67h
// handler. 0x00B0 to 0x00BF.
inline constexpr uint16_t kEmsDriverSegment = 0x00B0;
// Free for the root loader's own fixed code addresses. 0x00C0 to 0x00FF.
inline constexpr uint16_t kRootCodeSegment = 0x00C0;
// The first memory control block; the arena ends at the top of conventional memory.
inline constexpr uint16_t kFirstMemoryBlock = 0x0100;
inline constexpr uint16_t kConventionalTop = 0xA000;

}  // namespace platform::layout
