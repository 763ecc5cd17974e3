// The root loader's control block as the programs see it. The root loader
// owns it for the whole run; each program finds it through the far pointer
// at the start of the second FCB of its own prefix. Offsets are fixed: the
// root loader and every program share them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine/far_ptr.h"

namespace qv::records {

// Signatures of the root loader's far procedures.
using RootAllocate = void(platform::FarPtr& address, uint16_t size);
using RootDeallocate = void(platform::FarPtr& address, uint16_t size);
// Name and extension are NUL-terminated texts in emulated memory; the result
// is a 66-byte buffer that receives the full path, or an empty text.
using RootPathSearch = void(platform::FarPtr name, platform::FarPtr extension,
                            platform::FarPtr result);

inline constexpr uint16_t kPathLength = 66;
inline constexpr uint16_t kCommandTailRoom = 127;

struct __attribute__((packed)) LoaderBlock {
  char NextProgram[8];                    // 00h: the program to run next
  char ProgramAfterStartUp[8];            // 08h: start-up's successor when not empty
  uint16_t root_segment;                  // 10h: the root loader's prefix; the key
  uint16_t program_size;                  // 12h: paragraphs every program occupies
  platform::FarPtr allocate;              // 14h: RootAllocate
  platform::FarPtr deallocate;            // 18h: RootDeallocate
  uint8_t unused_1c[4];                   // 1Ch
  platform::FarPtr path_search;           // 20h: RootPathSearch
  uint8_t unused_24[32];                  // 24h
  platform::FarPtr import_record;         // 44h: ImportRecord of the current start-up
  platform::FarPtr work_area;             // 48h: WorkArea
  platform::FarPtr message_table;         // 4Ch: message table of the message file
  uint8_t unused_50[76];                  // 50h
  platform::FarPtr ChartSettingsPointer;  // 9Ch: NIL until the chart editor made one
  uint8_t unused_a0[4];                   // A0h
  uint8_t command_tail_length;            // A4h
  char CommandTail[kCommandTailRoom];     // A5h: the argument handed to a child
};
static_assert(sizeof(LoaderBlock) == 0xA5 + 127);
static_assert(offsetof(LoaderBlock, ProgramAfterStartUp) == 0x08);
static_assert(offsetof(LoaderBlock, root_segment) == 0x10);
static_assert(offsetof(LoaderBlock, program_size) == 0x12);
static_assert(offsetof(LoaderBlock, allocate) == 0x14);
static_assert(offsetof(LoaderBlock, deallocate) == 0x18);
static_assert(offsetof(LoaderBlock, path_search) == 0x20);
static_assert(offsetof(LoaderBlock, import_record) == 0x44);
static_assert(offsetof(LoaderBlock, work_area) == 0x48);
static_assert(offsetof(LoaderBlock, message_table) == 0x4C);
static_assert(offsetof(LoaderBlock, ChartSettingsPointer) == 0x9C);
static_assert(offsetof(LoaderBlock, command_tail_length) == 0xA4);
static_assert(offsetof(LoaderBlock, CommandTail) == 0xA5);

}  // namespace qv::records
