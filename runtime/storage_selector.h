// The program's ALLOCATE and DEALLOCATE procedure variables. Until the
// overlay loader installs the root loader's heap procedures, both are a
// default that writes "StorageSelector" and its advice and ends the program
// with exit code 8. Construction also shrinks the program's DOS memory block
// to the extent of its image (DOS function 4Ah), freeing what DOS gave
// beyond it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/machine/image.h"
#include "runtime/console.h"
#include "runtime/termination.h"

namespace qv::runtime {

// ALLOCATE(VAR address; size) and DEALLOCATE(VAR address; size). A failed
// allocation sets the address to NIL; DEALLOCATE sets it to NIL.
using HeapProcedure = std::function<void(platform::FarPtr& address, uint16_t size)>;

inline constexpr uint8_t kNoAllocatorExitCode = 8;

class StorageSelector {
 public:
  StorageSelector(platform::ImageSpace& space, Console& console, Termination& termination);

  void Allocate(platform::FarPtr& address, uint16_t size);
  void Deallocate(platform::FarPtr& address, uint16_t size);

  // Replaces both procedure variables.
  void Install(HeapProcedure allocate, HeapProcedure deallocate);

 private:
  [[noreturn]] void NotInstalled();

  Console& console_;
  Termination& termination_;
  HeapProcedure allocate_;
  HeapProcedure deallocate_;
};

}  // namespace qv::runtime
