/*
 * Starts programs by building their environment and prefix in the arena and binding a host
 * procedure at their entry address, and ends them by throwing an exception up to the frame that
 * entered them. LoadProgram does the setup for Load, which leaves the child current but not
 * started, and for Execute, which calls the entry at once. That call lands in RunImage, which
 * records the process in running_ while its image runs. Terminate and KeepResident finish the
 * bookkeeping in EndProcess before they throw; an image that just returns is ended by RunImage.
 * current_ moves to the child at the start and back to the parent at the end.
 */
#include "platform/dos/processes.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "platform/dos/program_file.h"

namespace platform::dos {
namespace {

// DOS never builds an environment larger than this.
constexpr uint32_t kEnvironmentLimit = 0x8000;
// A command tail holds at most 126 characters and its CR.
constexpr uint8_t kTailRoom = 126;
constexpr uint8_t kFcbCopy = 16;

// Rounds up: 16 bytes take 1 paragraph, 17 take 2. Callers check the size against
// kEnvironmentLimit first, so the cast loses nothing.
uint16_t Paragraphs(size_t bytes) { return static_cast<uint16_t>((bytes + 15) / 16); }

[[noreturn]] void ChainDestroyed(uint16_t psp) {
  Machine::Fault("memory control blocks destroyed while ending the process", MakeFar(psp, 0));
}

}  // namespace

// Held by the procedure bound at the program's entry, so it lasts as long as that binding needs
// it. `image` is declared after `space` and therefore destroyed before the space it was made with.
struct Processes::LoadedImage {
  LoadedImage(Machine& machine, uint16_t prefix, uint16_t paragraphs, ImageFactory factory)
      : psp(prefix), make(std::move(factory)), space(machine, prefix, paragraphs) {}

  uint16_t psp;
  ImageFactory make;
  ImageSpace space;
  std::unique_ptr<ProgramImage> image;  // made on the first entry
};

Processes::Processes(Machine& machine, MemoryArena& arena, FileSystem& files,
                     const ImageCatalog& catalog)
    : machine_(machine), arena_(arena), files_(files), catalog_(catalog) {}

void Processes::SetCurrent(uint16_t psp) { current_ = psp; }

// A process has an entry in dtas_ only once it has called SetDta; until then the default inside
// its own prefix applies.
FarPtr Processes::dta() const {
  for (const DtaEntry& entry : dtas_)
    if (entry.psp == current_) return entry.dta;
  return MakeFar(current_, 0x80);
}

void Processes::SetDta(FarPtr at) {
  for (DtaEntry& entry : dtas_)
    if (entry.psp == current_) {
      entry.dta = at;
      return;
    }
  dtas_.push_back(DtaEntry{current_, at});
}

bool Processes::IsRunning(uint16_t psp) const {
  return std::find(running_.begin(), running_.end(), psp) != running_.end();
}

// Reading clears the code, so a second call gives 0 until another process ends.
uint16_t Processes::TakeReturnCode() { return std::exchange(return_code_, 0); }

Result<uint16_t> Processes::CreateRoot(const RootProcessSetup& setup) {
  // Keeps the 16-bit sum with the prefix size below from wrapping to a small block.
  if (setup.paragraphs > 0xFFFF - kPrefixParagraphs) return DosError::kInsufficientMemory;
  const auto bytes = EnvironmentBytes(Environment{setup.environment, setup.program_path});
  if (bytes.size() > kEnvironmentLimit) return DosError::kInvalidEnvironment;
  // The root's segment is not known until its own block is allocated, so both blocks start out
  // under kDosOwner and are handed to the root afterwards.
  auto environment = arena_.Allocate(Paragraphs(bytes.size()), kDosOwner);
  if (!environment) return environment.error();
  auto psp =
      arena_.Allocate(static_cast<uint16_t>(kPrefixParagraphs + setup.paragraphs), kDosOwner);
  if (!psp) {
    arena_.Free(environment.value());
    return psp.error();
  }
  const uint16_t root = psp.value();
  std::memcpy(machine_.memory().Bytes(MakeFar(environment.value(), 0), bytes.size()).data(),
              bytes.data(), bytes.size());
  arena_.SetOwner(environment.value(), root);
  arena_.SetOwner(root, root);
  // The root is its own parent, as the first shell is on DOS; inheriting from
  // its own empty table leaves it just the standard handles.
  BuildPrefix(root, static_cast<uint16_t>(root + kPrefixParagraphs + setup.paragraphs), root,
              environment.value());
  files_.SetUpHandles(root, root);
  current_ = root;
  return root;
}

void Processes::BuildPrefix(uint16_t psp, uint16_t memory_top, uint16_t parent,
                            uint16_t environment) {
  // Fields not set below stay zero, the tail length among them. CopyArguments and SetUpHandles
  // must therefore come after this, or their work would be wiped.
  machine_.memory().Fill(MakeFar(psp, 0), sizeof(ProgramSegmentPrefix), 0);
  auto& prefix = machine_.memory().At<ProgramSegmentPrefix>(MakeFar(psp, 0));
  prefix.int20[0] = 0xCD;
  prefix.int20[1] = 0x20;
  prefix.memory_top = memory_top;
  const FarPtr dos = machine_.Vector(0x21);
  prefix.far_call[0] = 0x9A;  // CALL FAR into DOS
  std::memcpy(&prefix.far_call[1], &dos, sizeof dos);
  // The three handlers are taken from the vectors as they stand now, so a child starts with those
  // in force when it was loaded.
  prefix.terminate_address = machine_.Vector(0x22);
  prefix.break_address = machine_.Vector(0x23);
  prefix.critical_error = machine_.Vector(0x24);
  prefix.parent_psp = parent;
  std::memset(prefix.handle_table, kUnusedHandle, sizeof prefix.handle_table);
  prefix.environment = environment;
  prefix.handle_count = sizeof prefix.handle_table;
  prefix.handle_pointer = MakeFar(psp, offsetof(ProgramSegmentPrefix, handle_table));
  prefix.dos_call[0] = 0xCD;  // INT 21h
  prefix.dos_call[1] = 0x21;
  prefix.dos_call[2] = 0xCB;  // RETF
  prefix.tail[0] = '\r';
  // A new process starts with PSP:80h, whatever an earlier process at this
  // segment (a resident one freed by its parent) had set.
  std::erase_if(dtas_, [psp](const DtaEntry& entry) { return entry.psp == psp; });
}

// A nil pointer leaves what BuildPrefix set: a zeroed FCB or an empty tail.
void Processes::CopyArguments(uint16_t psp, const ExecParameterBlock& block) {
  Memory& memory = machine_.memory();
  auto& prefix = memory.At<ProgramSegmentPrefix>(MakeFar(psp, 0));
  if (!block.fcb1.IsNil())
    std::memcpy(prefix.fcb1, memory.Bytes(block.fcb1, kFcbCopy).data(), kFcbCopy);
  if (!block.fcb2.IsNil())
    std::memcpy(prefix.fcb2, memory.Bytes(block.fcb2, kFcbCopy).data(), kFcbCopy);
  if (!block.command_tail.IsNil()) {
    // A length byte of 200 is cut to 126, and the CR then goes to tail[126]. The CR is written
    // here, not copied, so a tail that lacks one still ends properly.
    const uint8_t length = std::min(memory.Byte(block.command_tail), kTailRoom);
    std::memcpy(prefix.tail, memory.Bytes(block.command_tail.Plus(1), length).data(), length);
    prefix.tail_length = length;
    prefix.tail[length] = '\r';
  }
}

// With drive C current and GAMES its directory, "play.exe" becomes "C:PLAY.EXE" and then
// "C:\GAMES\PLAY.EXE". If the directory cannot be read, the root is used. Dot components are left
// as they are.
std::string Processes::FullPath(const std::string& dos_path) const {
  std::string path;
  for (char c : dos_path) path.push_back(c == '/' ? '\\' : static_cast<char>(std::toupper(c)));
  if (path.size() < 2 || path[1] != ':') path.insert(0, std::string{files_.CurrentDrive(), ':'});
  if (path.size() == 2 || path[2] != '\\') {
    const auto directory = files_.CurrentDirectory(static_cast<uint8_t>(path[0] - 'A' + 1));
    std::string prefix = "\\";
    if (directory && !directory.value().empty()) prefix += directory.value() + "\\";
    path.insert(2, prefix);
  }
  return path;
}

Result<uint16_t> Processes::CopyEnvironment(uint16_t source, const std::string& program_path) {
  Environment environment;
  if (source != 0) {
    uint32_t limit = kEnvironmentLimit;
    // When the source is an allocated block, reading stops at its end: 10 paragraphs allow 160
    // bytes. A segment that starts no such block gets the full limit.
    if (auto block = arena_.Find(source))
      limit = std::min<uint32_t>(limit, block.value().paragraphs * 16u);
    auto read = ReadEnvironment(machine_.memory(), source, limit);
    if (!read) return read.error();
    environment.strings = std::move(read.value().strings);
  }
  environment.program_path = program_path;
  const auto bytes = EnvironmentBytes(environment);
  if (bytes.size() > kEnvironmentLimit) return DosError::kInvalidEnvironment;
  // The child has no segment yet, so the parent owns the copy until LoadProgram passes it on.
  auto copy = arena_.Allocate(Paragraphs(bytes.size()), current_);
  if (!copy) return copy.error();
  std::memcpy(machine_.memory().Bytes(MakeFar(copy.value(), 0), bytes.size()).data(), bytes.data(),
              bytes.size());
  return copy;
}

Result<LoadedChild> Processes::LoadProgram(const std::string& dos_path,
                                           const ExecParameterBlock& block) {
  if (current_ == 0) Machine::Fault("exec without a current process", MakeFar(0, 0));
  auto host_path = files_.HostPath(dos_path);
  if (!host_path) return host_path.error();
  auto file = ReadProgramFile(host_path.value());
  if (!file) return file.error();
  const ImageDescription* image = catalog_.Find(file.value().image);
  const uint16_t paragraphs = file.value().paragraphs;
  // A file that gives its image less room than the image takes cannot load.
  if (image == nullptr || paragraphs < image->paragraphs) return DosError::kInvalidFormat;

  const uint16_t parent = current_;
  const uint16_t source =
      block.environment != 0
          ? block.environment
          : machine_.memory().At<ProgramSegmentPrefix>(MakeFar(parent, 0)).environment;
  // Has to precede AllocateLargest, which takes the largest free block whole and might leave no
  // room for the environment.
  auto environment = CopyEnvironment(source, FullPath(dos_path));
  if (!environment) return environment.error();
  auto taken = arena_.AllocateLargest(parent);
  if (!taken || taken.value().paragraphs < kPrefixParagraphs + uint32_t{paragraphs}) {
    if (taken) arena_.Free(taken.value().segment);
    arena_.Free(environment.value());
    return DosError::kInsufficientMemory;
  }
  const uint16_t psp = taken.value().segment;
  // Both blocks now belong to the child, so FreeOwnedBy releases them together when it ends.
  arena_.SetOwner(environment.value(), psp);
  arena_.SetOwner(psp, psp);
  BuildPrefix(psp, static_cast<uint16_t>(psp + taken.value().paragraphs), parent,
              environment.value());
  files_.SetUpHandles(psp, parent);
  CopyArguments(psp, block);

  auto loaded = std::make_shared<LoadedImage>(machine_, psp, paragraphs, image->make);
  const FarPtr entry = MakeFar(psp, kEntryOffset);
  machine_.BindRegisterProcedure(
      entry, [this, loaded](Registers& registers) { RunImage(*loaded, registers); });

  // The initial stack is the top of the image.
  const uint32_t image_start = psp + kPrefixParagraphs;
  const uint32_t image_end = image_start + paragraphs;
  // A smaller image gets its own start as the stack segment: 0x100 paragraphs give an offset of
  // 0x1000. From 0x0FFF up the segment moves instead and the offset stays 0xFFF0, because 0x1000 *
  // 16 would wrap to 0. Either way the stack begins at the image's end.
  const FarPtr stack =
      paragraphs >= 0x0FFF
          ? MakeFar(static_cast<uint16_t>(image_end - 0x0FFF), 0xFFF0)
          : MakeFar(static_cast<uint16_t>(image_start), static_cast<uint16_t>(paragraphs * 16u));
  return LoadedChild{psp, stack, entry};
}

// The caller gets the stack and entry through its parameter block and starts the child itself. A
// failed load leaves the block and current_ unchanged.
Result<LoadedChild> Processes::Load(const std::string& dos_path, FarPtr parameter_block) {
  auto& block = machine_.memory().At<ExecParameterBlock>(parameter_block);
  auto loaded = LoadProgram(dos_path, block);
  if (!loaded) return loaded.error();
  block.initial_stack = loaded.value().initial_stack;
  block.entry = loaded.value().entry;
  current_ = loaded.value().psp;
  return loaded;
}

// Comes back after the child has ended or gone resident. kDone says just that it was loaded and
// run; its exit code waits in TakeReturnCode.
Status Processes::Execute(const std::string& dos_path, FarPtr parameter_block) {
  auto loaded = LoadProgram(dos_path, machine_.memory().At<ExecParameterBlock>(parameter_block));
  if (!loaded) return loaded.error();
  current_ = loaded.value().psp;
  Registers registers;
  registers.ds = registers.es = loaded.value().psp;
  machine_.FarCall<RegisterProcedure>(loaded.value().entry, registers);
  return kDone;
}

void Processes::RunImage(LoadedImage& loaded, Registers& registers) {
  struct Running {
    std::vector<uint16_t>& running;
    ~Running() { running.pop_back(); }
  };
  running_.push_back(loaded.psp);
  {
    // Takes the process off running_ even when an exception passes through.
    Running guard{running_};
    try {
      if (!loaded.image) loaded.image = loaded.make(loaded.space);
      loaded.image->Enter(registers);
    } catch (const ProcessTermination& ended) {
      // A termination meant for another process belongs to a RunImage further out. For this one
      // EndProcess has already run before the throw, so ending it again here would be wrong.
      if (ended.psp() != loaded.psp) throw;
      return;
    }
  }
  // Returning from the image counts as a normal end with code 0.
  EndProcess(loaded.psp, TerminationType::kNormal, 0);
}

void Processes::EndProcess(uint16_t psp, TerminationType type, uint8_t code) {
  const uint16_t parent = machine_.memory().At<ProgramSegmentPrefix>(MakeFar(psp, 0)).parent_psp;
  // A resident process keeps its files, memory and DTA; just the current process and return code
  // change. Otherwise files are closed while the prefix still belongs to the process.
  if (type == TerminationType::kNormal) {
    files_.CloseAllHandles(psp);
    if (!arena_.FreeOwnedBy(psp)) ChainDestroyed(psp);
    std::erase_if(dtas_, [psp](const DtaEntry& entry) { return entry.psp == psp; });
  }
  current_ = parent;
  // Type in the high byte, exit code in the low one: a type of value 3 with code 5 gives 0x0305.
  return_code_ = static_cast<uint16_t>((static_cast<uint16_t>(type) << 8) | code);
}

// The throw comes last, so the parent is already current while the child's host frames unwind.
void Processes::Unwind(uint16_t psp, TerminationType type, uint8_t code) {
  EndProcess(psp, type, code);
  throw ProcessTermination(psp, type, code);
}

void Processes::Terminate(uint8_t code) {
  const uint16_t psp = current_;
  // The root process and a process that was made current without being
  // entered have no caller to return to.
  if (!IsRunning(psp)) Machine::Fault("end of a process that is not running", MakeFar(psp, 0));
  Unwind(psp, TerminationType::kNormal, code);
}

void Processes::KeepResident(uint8_t code, uint16_t paragraphs) {
  const uint16_t psp = current_;
  if (!IsRunning(psp)) Machine::Fault("end of a process that is not running", MakeFar(psp, 0));
  // A block that cannot grow to what was asked stays as it is, as on DOS.
  const Status kept = arena_.Resize(psp, std::max(paragraphs, kMinimumResident));
  if (!kept && kept.error() == DosError::kMemoryBlocksDestroyed) ChainDestroyed(psp);
  Unwind(psp, TerminationType::kResident, code);
}

}  // namespace platform::dos
