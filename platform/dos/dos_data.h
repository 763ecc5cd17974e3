// DOS's own data in conventional memory, at layout::kDosDataSegment: the
// word before the list of lists (first memory control block), the busy and
// critical-error flags, the code addresses of DOS's interrupt handlers, and a
// scratch area where host code builds the parameter block of an exec.
//
// The critical-error flag sits where each version of DOS kept it: the byte
// after the busy flag under DOS 2, the byte before it under DOS 3.0, and under
// 3.1 and later the first byte of the swappable data area that 5D06h returns,
// with the busy flag following it. Both neighbours of the busy flag are DOS's,
// so a program that writes the one its version names disturbs nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine/far_ptr.h"
#include "platform/machine/layout.h"

namespace platform::dos {

// The parameter block of 4B00h and 4B01h at ES:BX.
struct __attribute__((packed)) ExecParameterBlock {
  uint16_t environment;  // 00h: 0 = a copy of the parent's environment
  FarPtr command_tail;   // 02h: length byte, text, CR
  FarPtr fcb1;           // 06h: 16 bytes copied to PSP:5Ch
  FarPtr fcb2;           // 0Ah: 16 bytes copied to PSP:6Ch
  FarPtr initial_stack;  // 0Eh: SP then SS, filled by 4B01h
  FarPtr entry;          // 12h: IP then CS, filled by 4B01h
};
static_assert(sizeof(ExecParameterBlock) == 0x16);
static_assert(offsetof(ExecParameterBlock, initial_stack) == 0x0E);
static_assert(offsetof(ExecParameterBlock, entry) == 0x12);

struct __attribute__((packed)) DosData {
  uint8_t reserved_00[0x1E];      // 00h
  uint16_t first_memory_block;    // 1Eh: the word at ES:BX-2 after 52h
  uint8_t list_of_lists[0x20];    // 20h: what 52h points at
  uint8_t error_flag_before;      // 40h: critical-error flag of DOS 3.0 and later
  uint8_t busy;                   // 41h: InDOS, what 34h points at
  uint8_t error_flag_after;       // 42h: critical-error flag of DOS 2
  uint8_t reserved_43[0x0D];      // 43h
  uint8_t int20_code[2];          // 50h: INT 20h handler
  uint8_t int21_code[2];          // 52h: INT 21h handler
  uint8_t int2f_code[2];          // 54h: INT 2Fh default handler
  uint8_t terminate_code[2];      // 56h: INT 22h; nothing is bound here, because
                                  // an ending process returns by unwinding
  uint8_t reserved_58[0x28];      // 58h
  ExecParameterBlock exec_block;  // 80h: host-side exec
  uint8_t reserved_96[0x0A];      // 96h
  uint8_t exec_fcb1[16];          // A0h
  uint8_t exec_fcb2[16];          // B0h
  uint8_t exec_tail[128];         // C0h
  char exec_path[128];            // 140h
  uint8_t reserved_1c0[0x240];    // 1C0h
};
static_assert(sizeof(DosData) == layout::kDosDataParagraphs * 16u);
static_assert(offsetof(DosData, first_memory_block) == 0x1E);
static_assert(offsetof(DosData, list_of_lists) == 0x20);
static_assert(offsetof(DosData, busy) == 0x41);
static_assert(offsetof(DosData, int20_code) == 0x50);
static_assert(offsetof(DosData, exec_block) == 0x80);
static_assert(offsetof(DosData, exec_fcb1) == 0xA0);
static_assert(offsetof(DosData, exec_tail) == 0xC0);
static_assert(offsetof(DosData, exec_path) == 0x140);

inline constexpr FarPtr DosDataAt(size_t offset) {
  return MakeFar(layout::kDosDataSegment, static_cast<uint16_t>(offset));
}

}  // namespace platform::dos
