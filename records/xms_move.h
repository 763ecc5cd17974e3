// The move structure of the XMS driver's function 0Bh (at DS:SI), as the
// package's extended memory manager and the chart library fill it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::records {

// The XMS extended memory move structure (function 0Bh, DS:SI).
struct __attribute__((packed)) XmsMoveDescriptor {
  uint32_t length;
  uint16_t source_handle;
  uint32_t source_offset;
  uint16_t target_handle;
  uint32_t target_offset;
};
static_assert(sizeof(XmsMoveDescriptor) == 16);
static_assert(offsetof(XmsMoveDescriptor, source_handle) == 4);
static_assert(offsetof(XmsMoveDescriptor, source_offset) == 6);
static_assert(offsetof(XmsMoveDescriptor, target_handle) == 10);
static_assert(offsetof(XmsMoveDescriptor, target_offset) == 12);

}  // namespace qv::records
