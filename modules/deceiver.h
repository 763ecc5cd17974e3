// Deceiver: the program's connection to the resident root loader. At
// construction it takes the LoaderBlock pointer from the second FCB of the
// program's prefix and checks the key (the root segment) in the first FCB,
// sizes the program's memory block to the LoaderBlock's program size, routes
// the StorageSelector to the root loader's heap and installs FreeAll as a
// termination procedure. It runs children (Call), hands over to the next
// program (ChainProgram), keeps a converter resident (StayResident), and
// makes the root loader the current DOS process on demand (SwitchToRoot),
// so that files and blocks opened afterwards outlive the program.
//
// The program copies the LoaderBlock's message table pointer into its message
// module right after constructing it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "modules/tromper.h"
#include "platform/machine/image.h"
#include "records/loader_block.h"
#include "runtime/console.h"
#include "runtime/storage_selector.h"
#include "runtime/termination.h"
#include "storage/undoc.h"

namespace qv::modules {

inline constexpr uint8_t kStandAloneExitCode = 131;
inline constexpr uint8_t kResizeExitCode = 132;
inline constexpr uint8_t kNoChildMemoryExitCode = 129;
// Call's result when no file of the name exists.
inline constexpr int16_t kChildNotFound = -1;
// Termination type of a child that ended resident (high byte of its result).
inline constexpr uint8_t kResidentTermination = 3;

class Deceiver {
 public:
  Deceiver(platform::ImageSpace& space, runtime::Console& console,
           runtime::Termination& termination, storage::UnDoc& undoc, Tromper& tromper,
           runtime::StorageSelector& storage);

  platform::FarPtr loader_block() const { return loader_block_; }
  records::LoaderBlock& Block();
  // First paragraph beyond the program's memory.
  uint16_t heap_end() const { return heap_end_; }
  bool switched() const { return switched_; }

  // Makes the root loader's process current; stays so until ChainProgram,
  // StayResident or FreeAll.
  void SwitchToRoot();

  // The root loader's path search for name with extension (".EXE"): the full
  // path, or empty when not found (or when name or extension do not fit the
  // search buffers).
  std::string PathSearch(std::string_view name, std::string_view extension);

  // The heap procedures installed in the StorageSelector: the root loader's
  // ALLOCATE (after SwitchToRoot) and DEALLOCATE.
  void HeapAllocate(platform::FarPtr& address, uint16_t size);
  void HeapDeallocate(platform::FarPtr& address, uint16_t size);

  // Runs the named program (8 characters) as a child with the LoaderBlock's
  // CommandTail; a child that stayed resident is entered again without
  // loading. The child's result (termination type x 256 + code), -1 when no
  // ".EXE" or ".COM" of the name is found, or DOS's load error code.
  int16_t Call(std::string_view name);

  // Names the successor in NextProgram and ends the program with exit code 0.
  [[noreturn]] void ChainProgram(std::string_view name);

  // Ends the program resident with the given code, keeping its memory up to
  // heap_end(); it is entered again by the parent's next Call of its name.
  [[noreturn]] void StayResident(uint8_t code);

  // Makes the program's own process current again, frees every memory block
  // owned by each child still loaded and frees their records. Runs as a
  // termination procedure whenever the program ends.
  void FreeAll();

 private:
  void SwitchBack();
  void Unlink(platform::FarPtr record);
  void FreeChildMemory(uint16_t child_psp);

  platform::ImageSpace& space_;
  platform::Memory& memory_;
  runtime::Console& console_;
  runtime::Termination& termination_;
  storage::UnDoc& undoc_;
  Tromper& tromper_;
  runtime::StorageSelector& storage_;
  platform::FarPtr loader_block_;
  platform::FarPtr loader_block_variable_;  // passed to children as their second FCB
  platform::FarPtr first_fcb_;
  platform::FarPtr path_;         // kPathLength bytes
  platform::FarPtr search_name_;  // the path search's copies
  platform::FarPtr search_extension_;
  platform::FarPtr children_;  // list of ChildRecord
  uint16_t heap_end_ = 0;
  bool switched_ = false;
};

}  // namespace qv::modules
