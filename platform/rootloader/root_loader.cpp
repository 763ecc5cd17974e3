/*
 * Runs a chain of emulated DOS programs and turns their outcome into one exit status. Run makes
 * the display, SetUp builds the machine, DOS, drivers, drives, heap and loader block on top of it,
 * and RunPrograms enters one program after another until none names a successor. Programs reach
 * back through the loader block: they write the next name into it and call the heap and the path
 * search through its far pointers. Those procedures capture this loader, so it has to outlive the
 * programs.
 */
#include "platform/rootloader/root_loader.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/bios/display_bios.h"
#include "platform/command/command_shell.h"
#include "platform/display/display.h"
#include "platform/display/headless_display.h"
#include "platform/ems/ems_driver.h"
#include "platform/rootloader/run_directory.h"
#include "platform/xms/xms_driver.h"

namespace platform::rootloader {
namespace {

// SetUp reserves 292 bytes for the loader block, 64 for the transfer area and 2 for each of three
// procedures: 362 of the 1024 here. Past the end, Reserve faults.
constexpr uint16_t kRootParagraphs = 0x40;  // loader block, code addresses, buffers
constexpr char kProgramDrive = 'Q';
constexpr char kTemporaryDrive = 'T';
constexpr const char* kPath = "Q:\\";

// Program and library files are loaded from the program drive alone: one of
// the same name among the user's files is never run.
bool IsProgramFile(const std::string& file) {
  // Looking for the separators as well keeps a dot in a directory name from counting: in
  // Q:\A.EXE\DATA the last hit is the backslash, so this is no program file. Extensions are
  // compared in capitals, so the name must already be upper case.
  const auto dot = file.find_last_of(".\\:");
  if (dot == std::string::npos || file[dot] != '.') return false;
  const std::string extension = file.substr(dot + 1);
  return extension == "EXE" || extension == "COM" || extension == "RLM" || extension == "RGM";
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A name that fills all 8 bytes has no NUL, so the field bounds the length.
std::string Name8(const char* field) { return std::string(field, strnlen(field, 8)); }

}  // namespace

RootLoader::RootLoader(const ImageCatalog& catalog, RunOptions options, RunEnvironment environment)
    : options_(std::move(options)), environment_(std::move(environment)) {
  // The run's own command shell, on this run's display and drives, comes
  // before any COMMAND of the catalog.
  catalog_.Add(command::CommandImage(ShellHostOfRun()));
  // Add replaces an image of the same name, so the lookup comes first and the shell added above
  // keeps its place.
  for (const ImageDescription& image : catalog.images())
    if (catalog_.Find(image.name) == nullptr) catalog_.Add(image);
}

// The constructor calls this before the display or DOS exists, so the functions hold only this and
// look the members up when the shell calls them.
command::ShellHost RootLoader::ShellHostOfRun() {
  command::ShellHost host;
  host.on_terminal = [this] { return display_ != nullptr && display_->on_terminal(); };
  host.current_directory = [this] {
    dos::FileSystem& files = dos_->files();
    const std::string drive(1, files.CurrentDrive());
    const auto directory = files.CurrentDirectory(0);
    const auto path =
        files.HostPath(drive + ":\\" + (directory ? directory.value() : std::string()));
    return path ? path.value() : std::filesystem::current_path();
  };
  host.release_terminal = [this] { display_->Release(); };
  host.redraw = [this] { display_->Show(display_bios_->CurrentPicture(), true); };
  return host;
}

RootLoader::~RootLoader() {
  // The drivers and DOS go before the machine they are installed in; the
  // display last, which gives the terminal back.
  display_bios_.reset();
  ems_.reset();
  xms_.reset();
  root_space_.reset();
  dos_.reset();
  machine_.reset();
  display_.reset();
  signal_watch_.reset();
  if (!temporary_directory_.empty()) {
    std::error_code error;
    std::filesystem::remove_all(temporary_directory_, error);
  }
}

LoaderBlock& RootLoader::loader_block() {
  return machine_->memory().At<LoaderBlock>(loader_block_);
}

void RootLoader::Report(const std::string& line) {
  // A report comes after what the programs wrote, and never lands inside a screen.
  if (display_bios_) display_bios_->FlushHeldConsole();
  if (dos_) dos_->files().FlushConsole();
  if (display_) {
    display_->Release();
    display_->EndConsoleLine();
  }
  if (environment_.report)
    environment_.report(line);
  else
    std::fprintf(stderr, "quorvex: %s\n", line.c_str());
}

bool RootLoader::SetUpDisplay() {
  display::DisplayOptions shown;
  shown.headless = options_.headless;
  shown.screen_log = options_.screen_log;
  shown.rows = options_.lines;
  shown.columns = options_.columns;
  shown.chart_log = options_.chart_log;
  if (!options_.key_script.empty()) {
    std::ifstream in(options_.key_script, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
      Report("cannot read the key script " + options_.key_script.string());
      return false;
    }
    shown.key_script = text.str();
  }
  std::string error, notice;
  display_ = display::MakeDisplay(shown, error, notice);
  if (!display_) Report(error);
  if (!notice.empty()) Report(notice);
  return display_ != nullptr;
}

// Needs display_ from SetUpDisplay. Each false return has already reported its reason, and what
// was built by then is left to the destructor.
bool RootLoader::SetUp() {
  machine_ = std::make_unique<Machine>();
  dos::DosConfig config = environment_.dos;
  config.version = {options_.dos_major, options_.dos_minor};
  if (!config.log && display_->on_terminal())
    config.log = [this](std::string_view line) {
      display_->Release();
      std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    };
  dos_ = std::make_unique<dos::Dos>(*machine_, catalog_, config);
  display_bios_ =
      std::make_unique<bios::DisplayBios>(*machine_, *display_, options_.lines, options_.columns);
  if (options_.xms_kb > 0)
    xms_ = std::make_unique<xms::XmsDriver>(*machine_, static_cast<uint16_t>(options_.xms_kb));
  if (options_.ems_kb > 0)
    ems_ = std::make_unique<ems::EmsDriver>(*machine_, static_cast<uint16_t>(options_.ems_kb),
                                            options_.ems_version);

  // In this user's folder of $TMPDIR (or /tmp); what runs killed before left
  // there goes first.
  std::error_code no_base;
  if (const auto base = std::filesystem::temp_directory_path(no_base); !no_base) {
    const std::filesystem::path folder = RunFolder(base);
    RemoveAbandonedRunDirectories(folder);
    temporary_directory_ = MakeRunDirectory(folder);
  }
  if (temporary_directory_.empty()) {
    Report("cannot create a temporary directory for the run (check TMPDIR)");
    return false;
  }
  signal_watch_ = std::make_unique<SignalWatch>(temporary_directory_);
  auto& files = dos_->files();
  if (environment_.console)
    files.SetConsole(*environment_.console);
  else
    files.SetConsole(display_bios_->ConsoleBeside());
  files.Mount('C', options_.current_directory);
  files.Mount(kProgramDrive, options_.install_directory, dos::Privacy::kShared,
              dos::DriveAccess::kReadOnly);
  files.Mount(kTemporaryDrive, temporary_directory_, dos::Privacy::kOwnerOnly);
  for (const auto& mount : options_.mounts) {
    // These three are mounted above. Mounting over Q, for instance, would put other files on the
    // drive that programs are loaded from.
    if (mount.letter == 'C' || mount.letter == kProgramDrive || mount.letter == kTemporaryDrive) {
      Report(std::string("drive ") + mount.letter + ": is the run's own and cannot be mounted");
      return false;
    }
    if (!std::filesystem::is_directory(mount.directory)) {
      Report("cannot mount " + mount.directory.string() + ": not a directory");
      return false;
    }
    files.Mount(mount.letter, mount.directory);
  }
  files.SetCurrentDrive('C');
  if (options_.printer.empty())
    files.SetPrinterSpool(options_.current_directory / kPrinterFile,
                          dos::FileSystem::SpoolFile::kRegularOnly);
  else
    files.SetPrinterSpool(options_.printer);

  dos::RootProcessSetup setup;
  setup.environment = {std::string("PATH=") + kPath, "TEMP=T:\\", "TMP=T:\\",
                       "COMSPEC=Q:\\COMMAND.COM"};
  if (!options_.seed.empty()) setup.environment.push_back("QVSEED=" + options_.seed);
  // The same count goes to DOS and to ImageSpace, which hands out addresses by it without asking
  // DOS. If the two differed, reservations could run past the root's memory.
  setup.paragraphs = kRootParagraphs;
  auto root = dos_->CreateRootProcess(setup);
  if (!root) {
    Report("not enough conventional memory for the root loader");
    return false;
  }
  root_psp_ = root.value();
  root_space_ = std::make_unique<ImageSpace>(*machine_, root_psp_, kRootParagraphs);

  // The heap: one block owned by the root process.
  Registers r;
  // Function 48h takes the paragraphs in BX and answers with carry on failure, otherwise with the
  // segment in AX. It is called after CreateRootProcess so that the block has the root as its
  // owner.
  r.ax.x = 0x4800;
  r.bx.x = environment_.heap_paragraphs;
  machine_->Interrupt(0x21, r);
  if (r.carry()) {
    Report("not enough conventional memory for the root heap");
    return false;
  }
  heap_ = std::make_unique<RootHeap>(r.ax.x, environment_.heap_paragraphs);

  loader_block_ = root_space_->Reserve(sizeof(LoaderBlock));
  search_dta_ = root_space_->Reserve(64);
  LoaderBlock& block = loader_block();
  block.root_segment = root_psp_;
  block.program_size = environment_.program_size;
  // Reserve has zeroed the block, so a shorter name ends in NULs; a longer one is cut to 8 bytes
  // and has none.
  std::memcpy(block.program_after_start_up, options_.then.data(),
              std::min<size_t>(options_.then.size(), 8));
  block.allocate = root_space_->BindProcedure<AllocateProcedure>(
      [this](FarPtr& address, uint16_t size) { address = heap_->Allocate(size); });
  block.deallocate = root_space_->BindProcedure<AllocateProcedure>(
      [this](FarPtr& address, uint16_t size) { heap_->Deallocate(address, size); });
  // Exists refuses paths of 66 characters or more, so whatever is found fits the result with its
  // NUL. When nothing is found the program gets an empty string.
  block.path_search = root_space_->BindProcedure<PathSearchProcedure>(
      [this](FarPtr name, FarPtr extension, FarPtr result) {
        Memory& memory = machine_->memory();
        std::string found = PathSearch(memory.String(name, kPathResultSize),
                                       memory.String(extension, kPathResultSize));
        memory.SetString(result, found, kPathResultSize);
      });
  return true;
}

bool RootLoader::Exists(const std::string& dos_path) {
  if (dos_path.size() >= kPathResultSize) return false;
  // The search uses the loader's own transfer area and gives the caller's back.
  auto& processes = dos_->processes();
  // DOS keeps the state of a search in the transfer area. A program may ask for a path search
  // between its own find-first and find-next, and that state must survive.
  FarPtr previous = processes.dta();
  processes.SetDta(search_dta_);
  bool found = dos_->files().FindFirst(search_dta_, dos_path, 0).ok();
  processes.SetDta(previous);
  return found;
}

std::string RootLoader::DirectoryOf(char drive) {
  auto current = dos_->files().CurrentDirectory(static_cast<uint8_t>(drive - 'A' + 1));
  std::string text = std::string(1, drive) + ":\\";
  if (current && !current.value().empty()) text += current.value() + "\\";
  return text;
}

std::string RootLoader::PathSearch(const std::string& name, const std::string& extension) {
  if (name.empty()) return {};
  std::string file = Upper(name);
  const auto last_part = file.find_last_of("\\:");
  const std::string base = last_part == std::string::npos ? file : file.substr(last_part + 1);
  // The default extension is added only when the last part has no dot: CHART with OVL becomes
  // CHART.OVL. A.B\CHART gets it too, because base leaves the directory out.
  if (base.find('.') == std::string::npos && !extension.empty())
    file += (extension[0] == '.' ? "" : ".") + Upper(extension);
  // FindFirst takes patterns, so with a wildcard any match would pass for the file itself.
  if (file.find_first_of("*?") != std::string::npos) return {};
  const bool program = IsProgramFile(file);

  if (last_part != std::string::npos) {
    // A name with a drive or a directory is looked for where it says.
    // Made full: drive, then the drive's current directory unless the name
    // starts at the root.
    const bool has_drive = file.size() >= 2 && file[1] == ':';
    const char drive = has_drive ? file[0] : dos_->files().CurrentDrive();
    const std::string rest = has_drive ? file.substr(2) : file;
    // With DATA as the current directory of C, C:A.TXT becomes C:\DATA\A.TXT, while C:\A.TXT stays
    // as it is.
    std::string full = rest.empty() || rest[0] != '\\' ? DirectoryOf(drive) + rest
                                                       : std::string(1, drive) + ":" + rest;
    return (!program || drive == kProgramDrive) && Exists(full) ? full : std::string();
  }
  std::vector<std::string> directories;
  if (!program) directories.push_back(DirectoryOf(dos_->files().CurrentDrive()));
  std::string path = kPath;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    std::string directory = path.substr(start, end - start);
    if (!directory.empty()) {
      if (directory.back() != '\\') directory += '\\';
      directories.push_back(directory);
    }
    start = end + 1;
  }
  for (const auto& directory : directories) {
    std::string full = directory + file;
    if (Exists(full)) return full;
  }
  return {};
}

// Turns a host path into the DOS path a program can open, mounting a drive if need be. An empty
// argument gives an empty string; nullopt means that no drive letter was left.
std::optional<std::string> RootLoader::DosArgument(const std::string& host_argument) {
  if (host_argument.empty()) return std::string();
  namespace fs = std::filesystem;
  fs::path path = fs::path(host_argument).lexically_normal();
  if (path.is_relative()) path = (options_.current_directory / path).lexically_normal();
  fs::path relative = path.lexically_relative(options_.current_directory);
  std::string drive = "C:";
  if (relative.empty() || *relative.begin() == "..") {
    // Outside C:: its directory becomes a drive of its own.
    auto taken = [this](char letter) {
      if (letter == kProgramDrive || letter == kTemporaryDrive) return true;
      for (const auto& mount : options_.mounts)
        if (mount.letter == letter) return true;
      return false;
    };
    while (next_free_drive_ <= 'Z' && taken(next_free_drive_)) ++next_free_drive_;
    if (next_free_drive_ > 'Z') return std::nullopt;
    const char letter = next_free_drive_++;
    dos_->files().Mount(letter, path.parent_path());
    drive = std::string(1, letter) + ":";
    relative = path.filename();
  }
  // Each component under the name DOS sees it (an alias where the host name
  // does not fit 8.3); a name that does not exist is handed on as written,
  // for the program to report.
  auto dos_name = dos_->files().DosNameOf(drive[0], relative);
  if (dos_name) return dos_name.value();
  std::string text = drive;
  for (const auto& part : relative) text += "\\" + part.string();
  return text;
}

// Returns whether the chain may go on. A program that is missing or cannot be loaded still gives
// true, so the caller gets as far as the termination program; a crash or an exhausted key script
// gives false and ends the run at once.
bool RootLoader::RunOne(const std::string& name, const std::string& file, const std::string& tail,
                        int& status) {
  auto note = [&status](int code) {
    // The first failure is kept: when one program ends with 2 and a later one with 5, the status
    // stays 2.
    if (status == 0) status = code;
  };
  std::string path = PathSearch(file, ".EXE");
  if (path.empty()) path = PathSearch(file, ".COM");
  if (path.empty()) {
    Report("program " + name + " not found: no " + Upper(file) + ".EXE or .COM in the path");
    note(kStatusNotFound);
    return true;
  }
  dos::ProgramArguments arguments;
  arguments.tail = tail;
  // These are the program's only links to the loader here: two bytes with the root's segment in
  // the first FCB, four with the offset and segment of the loader block in the second.
  std::memcpy(arguments.fcb1.data(), &root_psp_, 2);
  std::memcpy(arguments.fcb2.data(), &loader_block_, 4);
  try {
    auto result = dos_->RunProgram(path, arguments);
    if (!result) {
      switch (result.error()) {
        case dos::DosError::kFileNotFound:
        case dos::DosError::kPathNotFound:
          Report("program file " + path + " not found");
          note(kStatusNotFound);
          break;
        case dos::DosError::kInvalidFormat:
          Report("cannot load " + path +
                 ": not a program file, or it names no image of this quorvex");
          note(kStatusNotLoadable);
          break;
        case dos::DosError::kInsufficientMemory:
          Report("cannot load " + path + ": not enough conventional memory");
          note(kStatusNotLoadable);
          break;
        default:
          Report("cannot load " + path + ": DOS error " +
                 std::to_string(static_cast<int>(result.error())));
          note(kStatusNotLoadable);
          break;
      }
      return true;
    }
    // The low byte alone counts, so 0300h is a success with code 0.
    note(result.value() & 0xFF);
    return true;
  } catch (const display::KeyScriptEnded&) {
    Report("the key script has run out and " + path +
           " still asks for keys (the quit key leaves a question unanswered, such as unsaved "
           "edits): the run is stopped");
    note(kStatusKeysRanOut);
    return false;
  } catch (const MachineFault& fault) {
    Report(path + " crashed: " + fault.what());
  } catch (const std::exception& error) {
    Report(path + " crashed: " + error.what());
  }
  note(kStatusCrashed);
  return false;
}

int RootLoader::Run() {
  if (!SetUpDisplay()) return kStatusUsage;
  int status = SetUp() ? RunPrograms() : kStatusUsage;
  // A log that could not be written is no successful run.
  if (const std::string failure = display_->log_failure(); !failure.empty()) {
    Report(failure);
    if (status == 0) status = kStatusUsage;
  }
  return status;
}

int RootLoader::RunPrograms() {
  auto argument = DosArgument(options_.argument);
  // 125 characters with the blank and the CR make 127, which is what the 128-byte command tail of
  // a prefix holds beside its count byte.
  if (!argument || argument->size() > 125) {  // a blank before it and CR after it
    Report("the file argument is too long or needs more drives than DOS has: " + options_.argument);
    return kStatusNotLoadable;
  }
  int status = 0;
  std::string program = kStartUpProgram.name, file = kStartUpProgram.file;
  std::string tail = argument->empty() ? std::string() : " " + *argument;
  for (;;) {
    // Cleared before each program, so that one that names no successor, or is never found, ends
    // the chain instead of running the previous name again.
    std::memset(loader_block().next_program, 0, 8);
    if (!RunOne(program, file, tail, status)) return status;
    std::string next = Name8(loader_block().next_program);
    if (next.empty() || next[0] == '$') break;
    program = file = next;
    // The file argument is for the start-up program alone; successors get an empty tail.
    tail.clear();
  }
  // Reached only when the chain ends in order, which includes a program that was not found. The
  // return value is not needed, as nothing follows, and a failure here shows only if status is
  // still 0.
  RunOne(kTerminationProgram.name, kTerminationProgram.file, "", status);
  return status;
}

}  // namespace platform::rootloader
