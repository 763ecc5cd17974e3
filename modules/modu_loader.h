// ModuLoader: loads run-time link modules (libraries that are DOS programs
// ending resident), finds them again in the memory-control-block chain from
// any later program of the run, and unloads them at the end of the run.
//
// A module is loaded with DOS function 4B00h: the first FCB carries the name
// it is loaded under, the second the link marker; the module fills its
// procedure table and ends resident with return code 31h. Its blocks belong
// to its own process, so it outlives the program that loaded it. On DOS 3.0
// and later the load runs under the last-fit strategy so that the module
// settles at the top of memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/machine/image.h"
#include "runtime/console.h"
#include "runtime/termination.h"

namespace qv::modules {

inline constexpr uint8_t kNoGetPathExitCode = 1;
inline constexpr uint8_t kModuleLoadExitCode = 8;

// How module files are found: the full path of name with extension, or an
// empty text when there is none.
using GetPathProcedure =
    std::function<std::string(std::string_view name, std::string_view extension)>;

class ModuLoader {
 public:
  ModuLoader(platform::ImageSpace& space, runtime::Console& console,
             runtime::Termination& termination);

  // The procedure variable; until it is set, looking for a module file writes
  // " Define GetPath to load RLM" and ends the program with exit code 1.
  void SetGetPath(GetPathProcedure get_path) { get_path_ = std::move(get_path); }

  // Makes the named module resident unless it is already, and sets entry to
  // its image start. TRUE when this call loaded it. A module that cannot be
  // found or loaded ends the program with exit code 8.
  bool LoadModule(std::string_view name, platform::FarPtr& entry);

  // Calls the module's release procedure with DS = its image word 0, then
  // frees every memory block its process owns. `block` is the segment of the
  // memory control block in front of its prefix.
  void UnloadModule(uint16_t block);
  // Unloads every resident module.
  void UnloadAll();

  // The memory chain. A walk ends at the block marked 'Z'; a block marked
  // neither 'M' nor 'Z' writes " Memory chain block error" and ends the walk
  // as if it had been the last. 0 stands for "no block".
  uint16_t FirstBlock();
  // The next block after `block` that is not free.
  uint16_t NextOwnedBlock(uint16_t block);
  // The first module block of the chain above segment `after` (0: the whole
  // chain): a block holding its own prefix with the link marker at 6Ch.
  uint16_t NextModuleBlock(uint16_t after);

 private:
  // The module block loaded under `name`, or 0.
  uint16_t FindModule();
  // Whether the block's header is a valid link of the chain; writes the
  // chain error when not.
  bool ValidBlock(uint16_t block);
  void ChainBroken();
  bool HoldsModule(uint16_t block);
  bool FindFile(std::string_view name);
  uint16_t Execute();
  void SetStrategy(uint16_t strategy);
  [[noreturn]] void NoGetPath();

  platform::ImageSpace& space_;
  platform::Memory& memory_;
  runtime::Console& console_;
  runtime::Termination& termination_;
  GetPathProcedure get_path_;
  platform::FarPtr parameters_;  // DOS load-and-execute parameter block
  platform::FarPtr tail_;        // empty command tail: length 0, CR
  platform::FarPtr name_;        // first FCB: the name being loaded, NUL-padded
  platform::FarPtr marker_;      // second FCB: the marker, NUL-padded
  platform::FarPtr path_;        // the module file
};

}  // namespace qv::modules
