// The protocol of run-time link modules, shared by the module loader and by
// every module: a library that DOS loads with the link marker in its second
// FCB, that fills its procedure table and ends resident, and that later
// programs of the run find again in the memory-control-block chain.
//
// Prefix of a loaded module: 5Ch the name it was loaded under (16 bytes),
// 6Ch the link marker (12 bytes), 7Ch the far address of its release
// procedure. Image (prefix + 100h): word 0 the module's data segment, word 2
// the data segment of the program that linked it last, then the procedure
// table with slot n at image offset 4 x n.
//
// LinkModule is the module side that every library image builds on.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/machine/image.h"
#include "records/program_prefix.h"
#include "runtime/console.h"
#include "runtime/termination.h"

namespace qv::interfaces {

// Passed by the loader as written and compared exactly there; a module
// compares its upper-case copy with its prefix's text upper-cased.
inline constexpr std::string_view kLinkMarker = "QvResidentLM";
static_assert(kLinkMarker.size() == 12);

inline constexpr uint16_t kModuleNameOffset = records::kPrefixFirstFcbOffset;
inline constexpr uint16_t kModuleNameLength = 16;
inline constexpr uint16_t kLinkMarkerOffset = records::kPrefixSecondFcbOffset;
inline constexpr uint16_t kReleaseOffset = 0x7C;
inline constexpr uint16_t kImageOffset = 0x100;
inline constexpr uint16_t kCallerSegmentOffset = 2;  // image word 2

// What DOS function 4Dh reports for a module that ended properly: ended
// resident (type 3) with return code 31h.
inline constexpr uint8_t kResidentReturnCode = 0x31;
inline constexpr uint16_t kModuleLoadedCode = 0x0300 | kResidentReturnCode;
inline constexpr uint8_t kStartedByHandExitCode = 7;

// The release procedure at prefix 7Ch, also the target of the set-up call:
// called with DS = image word 0.
using ReleaseProcedure = platform::RegisterProcedure;

// The module's rule for comparing the marker: codes from 60h upward lose 20h.
constexpr uint8_t MarkerUpperCase(uint8_t c) {
  return c >= 0x60 ? static_cast<uint8_t>(c - 0x20) : c;
}

// Image start of the module whose prefix is at `psp`.
constexpr platform::FarPtr ModuleImage(uint16_t psp) {
  return platform::MakeFar(psp, kImageOffset);
}
// Address of procedure table slot n of an image.
constexpr platform::FarPtr SlotAddress(platform::FarPtr image, uint16_t slot) {
  return image.Plus(static_cast<uint16_t>(4 * slot));
}

class LinkModule {
 public:
  // Reserves the image header and `slots` table slots at the very start of
  // the image, so this must be the image's first reservation. `on_release`
  // is what the module undoes when it is unloaded (nothing when empty).
  LinkModule(platform::ImageSpace& space, uint16_t slots, std::function<void()> on_release = {});

  platform::FarPtr image() const { return image_; }
  // Image word 0.
  void SetDataSegment(uint16_t segment);

  // Binds a procedure of the module at a code address of its image and
  // records it for slot n of its table, which Start fills.
  template <class Signature, class Function>
  void Export(uint16_t slot, Function function) {
    exports_.emplace_back(slot,
                          space_.BindProcedure<Signature>(std::function<Signature>(function)));
  }
  // Records a variable of the module as the pointer cell of slot n.
  void ExportCell(uint16_t slot, platform::FarPtr variable) {
    exports_.emplace_back(slot, variable);
  }

  // What the module does when DOS starts it: checks the marker (refusing with
  // DOS function 09h and exit code 7 when it is not there), clears image
  // word 2, puts the exported procedures (those recorded, or those given)
  // into their slots and the release procedure at prefix 7Ch, and ends
  // resident with return code 31h keeping `keep_paragraphs` from the prefix on.
  [[noreturn]] void Start(runtime::Termination& termination, uint16_t keep_paragraphs) {
    StartWith(termination, exports_, keep_paragraphs);
  }
  [[noreturn]] void Start(runtime::Termination& termination,
                          std::initializer_list<std::pair<uint16_t, platform::FarPtr>> exports,
                          uint16_t keep_paragraphs) {
    StartWith(termination, {exports.begin(), exports.size()}, keep_paragraphs);
  }

 private:
  [[noreturn]] void StartWith(runtime::Termination& termination,
                              std::span<const std::pair<uint16_t, platform::FarPtr>> exports,
                              uint16_t keep_paragraphs);
  bool StartedByLoader();
  void Release();

  platform::ImageSpace& space_;
  platform::Memory& memory_;
  uint16_t slots_;
  std::function<void()> on_release_;
  platform::FarPtr image_;
  platform::FarPtr refusal_;  // '$'-terminated, for DOS function 09h
  platform::FarPtr release_;
  platform::FarPtr bare_return_;
  std::vector<std::pair<uint16_t, platform::FarPtr>> exports_;
};

// What every library image opens with: its space, the module protocol (its
// table first in the image, the library's data segment in word 0), and the
// console and termination that its refusal to be started by hand needs.
class LibraryImage : public platform::ProgramImage {
 protected:
  LibraryImage(platform::ImageSpace& space, uint16_t slots, std::function<void()> on_release = {})
      : space_(space),
        machine_(space.machine()),
        memory_(space.machine().memory()),
        module_(space, slots, std::move(on_release)),
        console_(space),
        termination_(space, console_) {
    module_.SetDataSegment(static_cast<uint16_t>(space.psp() + 0x10));
  }

  // What the program put into imported slot n.
  platform::FarPtr Import(uint16_t slot) {
    return memory_.Pointer(SlotAddress(module_.image(), slot));
  }

  platform::ImageSpace& space_;
  platform::Machine& machine_;
  platform::Memory& memory_;
  LinkModule module_;
  runtime::Console console_;
  runtime::Termination termination_;
};

}  // namespace qv::interfaces
