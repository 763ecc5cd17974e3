// The 256-byte program segment prefix, as DOS builds it for every process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine/far_ptr.h"

namespace platform::dos {

struct __attribute__((packed)) ProgramSegmentPrefix {
  uint8_t int20[2];          // 00h: CD 20
  uint16_t memory_top;       // 02h: first segment beyond the block
  uint8_t reserved_04;       // 04h
  uint8_t far_call[5];       // 05h: CP/M call into DOS
  FarPtr terminate_address;  // 0Ah: where DOS continues when the process ends
  FarPtr break_address;      // 0Eh
  FarPtr critical_error;     // 12h
  uint16_t parent_psp;       // 16h
  uint8_t handle_table[20];  // 18h: system file table index per handle, FFh = unused
  uint16_t environment;      // 2Ch: environment segment
  FarPtr saved_stack;        // 2Eh
  uint16_t handle_count;     // 32h
  FarPtr handle_pointer;     // 34h: normally PSP:0018h
  uint8_t reserved_38[24];   // 38h
  uint8_t dos_call[3];       // 50h: INT 21h, RETF
  uint8_t reserved_53[9];    // 53h
  uint8_t fcb1[16];          // 5Ch: first FCB (the loader's key travels here)
  uint8_t fcb2[20];          // 6Ch: second FCB (the LoaderBlock pointer travels here)
  uint8_t tail_length;       // 80h: command tail length
  char tail[127];            // 81h: command tail, ended by CR
};
static_assert(sizeof(ProgramSegmentPrefix) == 256);
static_assert(offsetof(ProgramSegmentPrefix, terminate_address) == 0x0A);
static_assert(offsetof(ProgramSegmentPrefix, parent_psp) == 0x16);
static_assert(offsetof(ProgramSegmentPrefix, handle_table) == 0x18);
static_assert(offsetof(ProgramSegmentPrefix, environment) == 0x2C);
static_assert(offsetof(ProgramSegmentPrefix, handle_count) == 0x32);
static_assert(offsetof(ProgramSegmentPrefix, fcb1) == 0x5C);
static_assert(offsetof(ProgramSegmentPrefix, fcb2) == 0x6C);
static_assert(offsetof(ProgramSegmentPrefix, tail_length) == 0x80);

inline constexpr uint8_t kUnusedHandle = 0xFF;

}  // namespace platform::dos
