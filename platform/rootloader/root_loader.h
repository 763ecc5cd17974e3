// The resident root loader: it builds the emulated PC for a run, mounts the
// drives, creates its own process with the loader block, serves ALLOCATE,
// DEALLOCATE and the path search as far procedures, and runs the programs of
// a run: the start-up program with the user's argument, then each program
// named in NextProgram, then the termination program. Its command shell
// COMMAND hands this run's terminal to the user's shell in the host
// directory behind the current DOS directory.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/command/command_shell.h"
#include "platform/dos/dos.h"
#include "platform/machine/image.h"
#include "platform/rootloader/loader_block.h"
#include "platform/rootloader/root_heap.h"
#include "platform/rootloader/run_options.h"
#include "platform/rootloader/signal_watch.h"

namespace platform::xms {
class XmsDriver;
}
namespace platform::ems {
class EmsDriver;
}
namespace platform::display {
class Display;
}
namespace platform::bios {
class DisplayBios;
}

namespace platform::rootloader {

// Exit statuses of the root loader's own failures (programs use 0 to 142):
// a command line, a terminal or a set-up the run cannot use (a drive, the
// display, the key script, the temporary directory), and failures of the run.
inline constexpr int kStatusUsage = 2;
// A headless run whose program still asked for keys after its key script
// ended (the quit key left a question unanswered, such as unsaved edits).
inline constexpr int kStatusKeysRanOut = 124;
inline constexpr int kStatusCrashed = 125;
inline constexpr int kStatusNotLoadable = 126;
inline constexpr int kStatusNotFound = 127;

// The two programs every run has: the name users know, and the file's name.
struct SequenceProgram {
  const char* name;
  const char* file;
};
inline constexpr SequenceProgram kStartUpProgram{"QvInitiate", "QVINITIA"};
inline constexpr SequenceProgram kTerminationProgram{"QvTermination", "QVTERMIN"};
// The host file behind PRN unless --printer names one, in the start directory.
inline constexpr const char* kPrinterFile = "QUORVEX.PRN";

// What tests and the host program can set beyond the command line.
struct RunEnvironment {
  dos::DosConfig dos;    // clock, disk limit, output sinks
  dos::TextSink report;  // the root loader's own lines; empty: standard error
  std::optional<devices::ConsoleSink> console;  // DOS handles 0-2; none: the host's
  uint16_t program_size = 0x2000;               // paragraphs every program occupies (128 KiB)
  uint16_t heap_paragraphs = 0x3800;            // the root heap (224 KiB)
};

class RootLoader {
 public:
  RootLoader(const ImageCatalog& catalog, RunOptions options, RunEnvironment environment = {});
  ~RootLoader();
  RootLoader(const RootLoader&) = delete;
  RootLoader& operator=(const RootLoader&) = delete;

  // Runs the whole sequence; the first non-zero exit code, else 0.
  int Run();

  // For tests and the drivers' users: the machine and DOS of this run.
  Machine& machine() { return *machine_; }
  dos::Dos& dos() { return *dos_; }
  LoaderBlock& loader_block();
  FarPtr loader_block_address() const { return loader_block_; }
  RootHeap& heap() { return *heap_; }

  // The path search as programs get it: the full DOS path of name (with the
  // default extension when the name has none), looked for in the current
  // directory and then in each PATH directory; empty when not found.
  // Program and library files (.EXE, .COM, .RLM, .RGM) are looked for on
  // the program drive alone.
  std::string PathSearch(const std::string& name, const std::string& extension);

 private:
  bool SetUp();
  // The start-up program, its successors and the termination program; the
  // run's status.
  int RunPrograms();
  command::ShellHost ShellHostOfRun();
  bool SetUpDisplay();
  // Runs one program of the sequence; false when the run cannot go on.
  // `name` is what reports call it, `file` the program file's name.
  bool RunOne(const std::string& name, const std::string& file, const std::string& tail,
              int& status);
  std::optional<std::string> DosArgument(const std::string& host_argument);
  void Report(const std::string& line);
  bool Exists(const std::string& dos_path);
  // "X:\DIR\": the drive's current directory, ready for a name.
  std::string DirectoryOf(char drive);

  ImageCatalog catalog_;
  RunOptions options_;
  RunEnvironment environment_;
  std::filesystem::path temporary_directory_;
  std::unique_ptr<SignalWatch> signal_watch_;  // removes it when a signal ends the run
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<dos::Dos> dos_;
  std::unique_ptr<xms::XmsDriver> xms_;
  std::unique_ptr<ems::EmsDriver> ems_;
  std::unique_ptr<display::Display> display_;  // the terminal or the headless display
  std::unique_ptr<bios::DisplayBios> display_bios_;
  std::unique_ptr<RootHeap> heap_;
  std::unique_ptr<ImageSpace> root_space_;
  uint16_t root_psp_ = 0;
  FarPtr loader_block_;
  FarPtr search_dta_;
  char next_free_drive_ = 'D';
};

}  // namespace platform::rootloader
