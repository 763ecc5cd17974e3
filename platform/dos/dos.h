// The DOS kernel of the emulated PC. It owns the memory arena, the processes
// and the file side, installs its handlers for INT 20h, INT 21h and INT 2Fh
// (a default multiplex handler that answers AL = 0, "not installed", for
// every function, for drivers to chain to), and gives the root loader its
// host-side entry points: creating the root process and running a program
// file by 4B00h.
//
// INT 21h is one thin dispatcher: it reads the registers, calls a typed
// service and writes AX and the carry flag in one place. A function this DOS
// does not provide (or not under the selected version) is logged with its
// registers and fails with carry set and AX = 1.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos_clock.h"
#include "platform/dos/dos_data.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/file_system.h"
#include "platform/dos/memory_arena.h"
#include "platform/dos/processes.h"
#include "platform/machine/image.h"
#include "platform/machine/machine.h"

namespace platform::dos {

struct DosVersion {
  uint8_t major = 5;
  uint8_t minor = 0;
  friend constexpr auto operator<=>(DosVersion, DosVersion) = default;
};

using TextSink = std::function<void(std::string_view)>;

struct DosConfig {
  // What 30h reports. 2.x, 3.0 and 3.1+ differ in where the critical-error
  // flag is; 58h, 5Ah and 5Bh need 3.0, 62h needs 3.0, 5D06h needs 3.1, 68h 3.3.
  DosVersion version;
  // A clock that stands still (tests); none: the host's local time.
  std::optional<TimeOfDay> fixed_clock;
  // Bytes that 36h reports free and that can be written (tests).
  std::optional<uint64_t> disk_limit;
  // Faults of the host file layer from the start of the run (tests).
  HostFaults host_faults;
  // Diagnostics, one line each without line end (functions not provided).
  // Empty: the host's standard error.
  TextSink log;
  // 09h console output. Empty: handle 1 of the current process, as on DOS.
  TextSink console;
};

// What host code hands to a program it runs, as a parent program would put
// it in a parameter block.
struct ProgramArguments {
  std::string tail;                // command tail text, without length byte and CR
  std::array<uint8_t, 16> fcb1{};  // copied to PSP:5Ch
  std::array<uint8_t, 16> fcb2{};  // copied to PSP:6Ch
  uint16_t environment = 0;        // 0: a copy of the current process's environment
};

class Dos {
 public:
  // `catalog` holds the images that program files may name; it must outlive
  // this object. Installs the interrupt vectors.
  Dos(Machine& machine, const ImageCatalog& catalog, DosConfig config = {});
  // Forgets DOS's handlers and every program still bound in the arena.
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  Machine& machine() { return machine_; }
  FileSystem& files() { return files_; }
  MemoryArena& arena() { return arena_; }
  Processes& processes() { return processes_; }
  DosClock& clock() { return clock_; }
  DosVersion version() const { return config_.version; }

  // The root process: its prefix and block (`setup.paragraphs` after the
  // prefix), its environment, handles 0-4; it becomes the current process.
  Result<uint16_t> CreateRootProcess(const RootProcessSetup& setup);
  // Runs a program file by 4B00h through INT 21h as a child of the current
  // process. Its 4Dh value (type × 256 + code) when it ran, else the error
  // of the load (2 missing, 8 no memory, 0Bh not a program file, ...).
  Result<uint16_t> RunProgram(const std::string& dos_path, const ProgramArguments& arguments);

  // Where the flags are that 34h and 5D06h (or its neighbour) point to.
  FarPtr BusyFlag() const;
  FarPtr CriticalErrorFlag() const;

  // The interrupt handlers, as the vectors reach them.
  void Int20(Registers& registers);
  void Int21(Registers& registers);
  void Int2F(Registers& registers);

 private:
  void Log(std::string_view line);
  void NotProvided(const Registers& registers);
  bool Provided(uint8_t function, uint8_t subfunction) const;
  // 09h: the text from DS:DX up to '$', at most to the end of the segment.
  void WriteConsoleString(FarPtr text);

  Machine& machine_;
  DosConfig config_;
  MemoryArena arena_;
  FileSystem files_;
  Processes processes_;
  DosClock clock_;
};

}  // namespace platform::dos
