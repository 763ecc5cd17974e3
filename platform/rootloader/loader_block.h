// The root loader's control block, as it lays it out in its own memory. The
// programs find it through the far pointer in their second FCB.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine/far_ptr.h"

namespace platform::rootloader {

struct __attribute__((packed)) LoaderBlock {
  char next_program[8];            // 00h: written by a program before it ends
  char program_after_start_up[8];  // 08h: --then
  uint16_t root_segment;           // 10h: the root's prefix; also the key in FCB 1
  uint16_t program_size;           // 12h: paragraphs every program occupies
  FarPtr allocate;                 // 14h: void(FarPtr& address, uint16_t size)
  FarPtr deallocate;               // 18h: void(FarPtr& address, uint16_t size)
  uint8_t unused_1c[4];            // 1Ch
  FarPtr path_search;              // 20h: void(FarPtr name, FarPtr extension, FarPtr result)
  uint8_t unused_24[32];           // 24h
  FarPtr import_record;            // 44h
  FarPtr work_area;                // 48h
  FarPtr message_table;            // 4Ch
  uint8_t unused_50[76];           // 50h
  FarPtr chart_settings;           // 9Ch
  uint8_t unused_a0[4];            // A0h
  uint8_t command_tail_length;     // A4h
  char command_tail[127];          // A5h
};
static_assert(sizeof(LoaderBlock) == 0x124);
static_assert(offsetof(LoaderBlock, allocate) == 0x14);
static_assert(offsetof(LoaderBlock, path_search) == 0x20);
static_assert(offsetof(LoaderBlock, import_record) == 0x44);
static_assert(offsetof(LoaderBlock, chart_settings) == 0x9C);
static_assert(offsetof(LoaderBlock, command_tail) == 0xA5);

// The procedures the block publishes, as programs call them.
using AllocateProcedure = void(FarPtr& address, uint16_t size);
using PathSearchProcedure = void(FarPtr name, FarPtr extension, FarPtr result);

inline constexpr uint16_t kPathResultSize = 66;

}  // namespace platform::rootloader
