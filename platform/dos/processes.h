// DOS processes: program segment prefixes, environment copies, load and
// execute (4B00h), load without executing (4B01h), the end of a process
// (4Ch, INT 20h, and 31h keep resident), the return code (4Dh), the current
// process (50h, 51h, 62h) and each process's disk transfer address.
//
// Loading reads the program file, copies the environment into a block of its
// own, takes the largest free block for prefix and image as DOS does for an
// .EXE, builds the prefix and binds an entry wrapper in it. The wrapper makes
// the image (its modules initialise in the program's constructor) on the
// first entry and calls Enter() at every entry; 4Ch and 31h end the process
// and throw ProcessTermination, which that wrapper catches, so the far call of
// the entry returns to whoever entered the program. An image that returns
// from Enter() ends with code 0, as a .COM program does by returning to the
// INT 20h at PSP:0000. A resident image keeps its instance: entering it again
// runs Enter() again and constructs nothing. The instance lives in the
// binding, so it stays alive while its frames unwind and disappears when its
// block is freed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_data.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/environment.h"
#include "platform/dos/file_system.h"
#include "platform/dos/memory_arena.h"
#include "platform/dos/psp.h"
#include "platform/dos/termination.h"
#include "platform/machine/image.h"
#include "platform/machine/machine.h"

namespace platform::dos {

struct RootProcessSetup {
  std::vector<std::string> environment;          // "NAME=value"
  std::string program_path = "C:\\QUORVEX.EXE";  // after the strings, as DOS 3+ adds it
  uint16_t paragraphs = 0;                       // the root's own room after its prefix
};

// What 4B01h leaves for the parent to start the child with.
struct LoadedChild {
  uint16_t psp;
  FarPtr initial_stack;  // SS:SP, the top of the image
  FarPtr entry;          // CS:IP of the entry wrapper
};

class Processes {
 public:
  // The entry wrapper is bound in the prefix's reserved area at 38h, below
  // the image, so that nothing the image binds in its own space can replace
  // it and a resident program keeps it however far it shrinks.
  static constexpr uint16_t kEntryOffset = 0x0038;
  // 31h never keeps less than the prefix's first paragraphs.
  static constexpr uint16_t kMinimumResident = 6;
  static constexpr uint16_t kPrefixParagraphs = sizeof(ProgramSegmentPrefix) / 16;

  Processes(Machine& machine, MemoryArena& arena, FileSystem& files, const ImageCatalog& catalog);
  Processes(const Processes&) = delete;
  Processes& operator=(const Processes&) = delete;

  // The process DOS hands control to at start: its own parent, handles 0-4,
  // environment from `setup`, and current from now on.
  Result<uint16_t> CreateRoot(const RootProcessSetup& setup);

  uint16_t current() const { return current_; }  // 51h, 62h
  void SetCurrent(uint16_t psp);                 // 50h (DOS checks nothing)

  FarPtr dta() const;      // 2Fh, of the current process
  void SetDta(FarPtr at);  // 1Ah

  // 4B01h: the child becomes the current process; the parameter block gets
  // its initial stack and entry point.
  Result<LoadedChild> Load(const std::string& dos_path, FarPtr parameter_block);
  // 4B00h: load, then enter the child; returns when it has ended.
  Status Execute(const std::string& dos_path, FarPtr parameter_block);
  // 4Ch and INT 20h: ends the current process, freeing its blocks and closing
  // its handles; the parent becomes current. Throws ProcessTermination.
  [[noreturn]] void Terminate(uint8_t code);
  // 31h: ends the current process but keeps its blocks (its prefix block cut
  // to `paragraphs`) and its handles. Throws ProcessTermination.
  [[noreturn]] void KeepResident(uint8_t code, uint16_t paragraphs);
  // 4Dh: termination type × 256 + code of the last child; DOS hands it out
  // once, after that it reads 0.
  uint16_t TakeReturnCode();

  // True while the process's entry wrapper is on the host stack.
  bool IsRunning(uint16_t psp) const;

 private:
  struct LoadedImage;

  Result<LoadedChild> LoadProgram(const std::string& dos_path, const ExecParameterBlock& block);
  Result<uint16_t> CopyEnvironment(uint16_t source, const std::string& program_path);
  void BuildPrefix(uint16_t psp, uint16_t memory_top, uint16_t parent, uint16_t environment);
  void CopyArguments(uint16_t psp, const ExecParameterBlock& block);
  void RunImage(LoadedImage& loaded, Registers& registers);
  // DOS's part of ending a process, before the host stack unwinds.
  void EndProcess(uint16_t psp, TerminationType type, uint8_t code);
  [[noreturn]] void Unwind(uint16_t psp, TerminationType type, uint8_t code);
  std::string FullPath(const std::string& dos_path) const;

  Machine& machine_;
  MemoryArena& arena_;
  FileSystem& files_;
  const ImageCatalog& catalog_;
  uint16_t current_ = 0;
  uint16_t return_code_ = 0;
  std::vector<uint16_t> running_;  // prefixes whose entry wrapper is on the host stack
  struct DtaEntry {
    uint16_t psp;
    FarPtr dta;
  };
  std::vector<DtaEntry> dtas_;
};

}  // namespace platform::dos
