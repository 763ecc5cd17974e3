// Tromper: loading a child program by hand and entering it. The child record
// is at the same time the DOS load parameter block of function 4B01h (load
// without executing), which fills in the child's initial stack and entry
// point; the record also carries the child's prefix, its name and the link
// to the next child of the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine/image.h"

namespace qv::modules {

struct __attribute__((packed)) ChildRecord {
  uint16_t environment;           // 00h: 0 = a copy of the parent's
  platform::FarPtr command_tail;  // 02h: the LoaderBlock's CommandTail
  platform::FarPtr first_fcb;     // 06h: the parent's own first FCB (the key)
  platform::FarPtr second_fcb;    // 0Ah: the parent's LoaderBlock pointer variable
  platform::FarPtr stack;         // 0Eh: SP then SS, filled by DOS
  platform::FarPtr entry;         // 12h: IP then CS, filled by DOS
  uint16_t psp;                   // 16h: the child's prefix
  platform::FarPtr next;          // 18h: next child record
  char name[8];                   // 1Ch
};
static_assert(sizeof(ChildRecord) == 36);
static_assert(offsetof(ChildRecord, command_tail) == 0x02);
static_assert(offsetof(ChildRecord, first_fcb) == 0x06);
static_assert(offsetof(ChildRecord, second_fcb) == 0x0A);
static_assert(offsetof(ChildRecord, stack) == 0x0E);
static_assert(offsetof(ChildRecord, entry) == 0x12);
static_assert(offsetof(ChildRecord, psp) == 0x16);
static_assert(offsetof(ChildRecord, next) == 0x18);
static_assert(offsetof(ChildRecord, name) == 0x1C);

class Tromper {
 public:
  // Binds the program's return point, where DOS continues when a child ends.
  explicit Tromper(platform::ImageSpace& space);

  // DOS function 4B01h with the record as parameter block and the
  // NUL-terminated path at `path`; then stores the current process (the
  // child, as DOS leaves it) in the record. 0, or the DOS error code.
  uint16_t LoadChild(platform::FarPtr record, platform::FarPtr path);

  // Enters the child at its entry point with DS = ES = its prefix, after
  // putting the program's return point into the prefix's terminate address.
  // When the child ends, the result is DOS function 4Dh's: the termination
  // type (3 = ended resident) in the high byte, the child's code in the low.
  uint16_t StartChild(platform::FarPtr record);

 private:
  platform::Machine& machine_;
  platform::FarPtr return_point_;
};

}  // namespace qv::modules
