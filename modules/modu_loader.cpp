/*
 * Finds resident modules by walking DOS's chain of memory control blocks, starts a module file as
 * a child process when none matches, and frees a module's memory on unloading. A block is named by
 * the segment of its control block, and the process prefix lies one paragraph above it. LoadModule
 * searches the chain, runs the file if needed and searches again, so both cases end with the same
 * kind of block. The name and path areas are reserved once and reused by each load, so name_ must
 * be filled before FindModule or Execute runs.
 */
#include "modules/modu_loader.h"

#include <cstddef>
#include <vector>

#include "interfaces/link_module.h"
#include "platform/machine/registers.h"
#include "records/loader_block.h"
#include "records/program_prefix.h"

namespace qv::modules {
namespace {

// DOS's memory control block, the paragraph in front of each memory block.
struct __attribute__((packed)) MemoryControlBlock {
  char type;       // 'M', or 'Z' for the last block
  uint16_t owner;  // prefix of the owning process; 0 = free
  uint16_t size;   // paragraphs, not counting this one
  uint8_t reserved[11];
};
// These checks guard the DOS layout: without packing, owner would be aligned to offset 2 and the
// walk would read the wrong bytes.
static_assert(sizeof(MemoryControlBlock) == 16);
static_assert(offsetof(MemoryControlBlock, owner) == 1);
static_assert(offsetof(MemoryControlBlock, size) == 3);

// DOS load-and-execute parameter block.
struct __attribute__((packed)) ExecParameters {
  uint16_t environment;  // 0: a copy of the caller's
  platform::FarPtr command_tail;
  platform::FarPtr first_fcb;
  platform::FarPtr second_fcb;
};
static_assert(sizeof(ExecParameters) == 14);

// DOS copies a whole FCB from each FCB address of the parameter block.
constexpr uint16_t kFcbRoom = 16;
constexpr uint16_t kLastFit = 2;
constexpr uint16_t kFirstFit = 0;
// Tried in this order, so an .RGM file is taken before an .RLM or .EXE file of the same name.
constexpr std::string_view kExtensions[] = {".RGM", ".RLM", ".EXE"};

}  // namespace

ModuLoader::ModuLoader(platform::ImageSpace& space, runtime::Console& console,
                       runtime::Termination& termination)
    : space_(space),
      memory_(space.machine().memory()),
      console_(console),
      termination_(termination),
      get_path_([this](std::string_view, std::string_view) -> std::string { NoGetPath(); }),
      parameters_(space.Reserve(sizeof(ExecParameters))),
      tail_(space.Reserve(2)),
      name_(space.Reserve(kFcbRoom)),
      marker_(space.Reserve(kFcbRoom)),
      path_(space.Reserve(records::kPathLength)) {
  memory_.SetByte(tail_.Plus(1), '\r');
  memory_.SetString(marker_, std::string(interfaces::kLinkMarker), kFcbRoom);
  // The block points at fixed areas, so it is filled only once; a load changes what name_ and
  // path_ contain, not these pointers.
  auto& parameters = memory_.At<ExecParameters>(parameters_);
  parameters.environment = 0;
  parameters.command_tail = tail_;
  parameters.first_fcb = name_;
  parameters.second_fcb = marker_;
}

void ModuLoader::NoGetPath() {
  console_.WriteLine(" Define GetPath to load RLM");
  termination_.Halt(kNoGetPathExitCode);
}

// Function 52h returns ES:BX pointing at DOS's internal list of lists; the word 2 bytes before it
// holds the segment of the first control block.
uint16_t ModuLoader::FirstBlock() {
  platform::Registers r;
  r.ax.set_hi(0x52);
  space_.machine().Interrupt(0x21, r);
  const uint16_t first = memory_.Word(platform::MakeFar(r.es, static_cast<uint16_t>(r.bx.x - 2)));
  return ValidBlock(first) ? first : 0;
}

bool ModuLoader::ValidBlock(uint16_t block) {
  const char type = memory_.At<MemoryControlBlock>(platform::MakeFar(block, 0)).type;
  if (type == 'M' || type == 'Z') return true;
  ChainBroken();
  return false;
}

void ModuLoader::ChainBroken() { console_.WriteLine(" Memory chain block error"); }

uint16_t ModuLoader::NextOwnedBlock(uint16_t block) {
  while (block != 0) {
    const auto& header = memory_.At<MemoryControlBlock>(platform::MakeFar(block, 0));
    if (header.type == 'Z') return 0;
    // A control block at 1000h with size 20h is followed by one at 1021h. The sum is made in 32
    // bits, so a damaged size shows as a value above FFFFh instead of wrapping to a lower segment,
    // where the walk could circle for ever.
    const uint32_t next = block + 1u + header.size;
    if (next > 0xFFFFu) {
      ChainBroken();
      return 0;
    }
    block = static_cast<uint16_t>(next);
    if (!ValidBlock(block)) return 0;
    if (memory_.At<MemoryControlBlock>(platform::MakeFar(block, 0)).owner != 0) return block;
  }
  return 0;
}

// The size is checked before the marker is read, because the marker lies inside the prefix and a
// smaller block would not contain it. DOS put it there by copying the second FCB of the parameter
// block.
bool ModuLoader::HoldsModule(uint16_t block) {
  const auto& header = memory_.At<MemoryControlBlock>(platform::MakeFar(block, 0));
  const uint16_t psp = static_cast<uint16_t>(block + 1);
  // Only a block that holds its own process's prefix can be a module.
  if (header.owner != psp || header.size < records::kPrefixParagraphs) return false;
  const platform::FarPtr text = platform::MakeFar(psp, interfaces::kLinkMarkerOffset);
  for (uint16_t i = 0; i < interfaces::kLinkMarker.size(); ++i)
    if (memory_.Byte(text.Plus(i)) != static_cast<uint8_t>(interfaces::kLinkMarker[i]))
      return false;
  return true;
}

// Walks from the start each time and compares segments only, so `after` need not be a block that
// still exists. UnloadAll depends on this when it passes the block it has just freed.
uint16_t ModuLoader::NextModuleBlock(uint16_t after) {
  for (uint16_t block = FirstBlock(); block != 0; block = NextOwnedBlock(block))
    if (block > after && HoldsModule(block)) return block;
  return 0;
}

// Compares name_ with the copy of the first FCB in each module's prefix. Case counts: a module
// loaded as GRP is not found as Grp.
uint16_t ModuLoader::FindModule() {
  const std::string wanted = memory_.String(name_, interfaces::kModuleNameLength);
  for (uint16_t block = NextModuleBlock(0); block != 0; block = NextModuleBlock(block)) {
    const platform::FarPtr loaded_as = platform::MakeFar(block + 1, interfaces::kModuleNameOffset);
    if (memory_.String(loaded_as, interfaces::kModuleNameLength) == wanted) return block;
  }
  return 0;
}

bool ModuLoader::FindFile(std::string_view name) {
  for (std::string_view extension : kExtensions) {
    const std::string path = get_path_(name, extension);
    // A path must leave room for its closing NUL; one that is too long counts as not found, and
    // the next extension is tried.
    if (!path.empty() && path.size() < records::kPathLength) {
      memory_.SetString(path_, path, records::kPathLength);
      return true;
    }
  }
  return false;
}

void ModuLoader::SetStrategy(uint16_t strategy) {
  platform::Registers r;
  r.ax.x = 0x5801;
  r.bx.x = strategy;
  space_.machine().Interrupt(0x21, r);
}

// Returns the DOS error when carry is set, otherwise the word from function 4Dh: AH tells how the
// child ended (3 for staying resident) and AL is its exit code. A module ending resident with code
// 31h therefore gives 0331h.
uint16_t ModuLoader::Execute() {
  platform::Machine& machine = space_.machine();
  platform::Registers version;
  version.ax.set_hi(0x30);
  machine.Interrupt(0x21, version);
  const bool strategies = version.ax.lo() >= 3;

  if (strategies) SetStrategy(kLastFit);
  platform::Registers r;
  r.ax.x = 0x4B00;
  r.ds = path_.segment;
  r.dx.x = path_.offset;
  r.es = parameters_.segment;
  r.bx.x = parameters_.offset;
  machine.Interrupt(0x21, r);
  uint16_t code = r.ax.x;  // the DOS error when the load failed
  if (!r.carry()) {
    platform::Registers result;
    result.ax.set_hi(0x4D);
    machine.Interrupt(0x21, result);
    code = result.ax.x;
  }
  // Reset whether or not the load worked, because the strategy would otherwise also govern the
  // program's later DOS allocations.
  if (strategies) SetStrategy(kFirstFit);
  return code;
}

bool ModuLoader::LoadModule(std::string_view name, platform::FarPtr& entry) {
  // Cleared first so that a shorter name keeps nothing of the one before: GRP written over ANSM
  // would read GRPM.
  memory_.Fill(name_, interfaces::kModuleNameLength, 0);
  // Only the kept part identifies a module in memory, while the file search uses the full name.
  // Names that differ only beyond this length count as the same module.
  const std::string_view kept = name.substr(0, interfaces::kModuleNameLength);
  for (size_t i = 0; i < kept.size(); ++i)
    memory_.SetByte(name_.Plus(static_cast<uint16_t>(i)), static_cast<uint8_t>(kept[i]));

  bool loaded = false;
  uint16_t block = FindModule();
  if (block == 0) {
    if (!FindFile(name)) {
      console_.Write("Module ");
      console_.Write(name);
      console_.WriteLine(" not found");
      termination_.Halt(kModuleLoadExitCode);
    }
    console_.Write("Loading            ");
    console_.WriteLine(memory_.String(path_, records::kPathLength));
    const uint16_t code = Execute();
    if (code != interfaces::kModuleLoadedCode) {
      console_.Write("load error ");
      console_.WriteCardinal(code);
      console_.WriteLn();
      termination_.Halt(kModuleLoadExitCode);
    }
    // Execute returns only a code, so the new module's segment comes from a second search.
    block = FindModule();
    if (block == 0) termination_.Halt(kModuleLoadExitCode);
    // The module needs no environment while it stays resident.
    const uint16_t environment =
        memory_.Word(platform::MakeFar(block + 1, records::kPrefixEnvironmentOffset));
    if (environment != 0) {
      platform::Registers r;
      r.ax.set_hi(0x49);
      r.es = environment;
      space_.machine().Interrupt(0x21, r);
    }
    loaded = true;
  }
  entry = interfaces::ModuleImage(static_cast<uint16_t>(block + 1));
  return loaded;
}

// The release procedure must run before anything is freed, since its code and data lie in the
// module's own memory.
void ModuLoader::UnloadModule(uint16_t block) {
  const uint16_t psp = static_cast<uint16_t>(block + 1);
  platform::Registers release;
  release.ds = memory_.Word(interfaces::ModuleImage(psp));
  space_.machine().FarCall<interfaces::ReleaseProcedure>(
      memory_.Pointer(platform::MakeFar(psp, interfaces::kReleaseOffset)), release);

  // Collected first: freeing may merge blocks and rewrite their headers.
  std::vector<uint16_t> owned;
  for (uint16_t walk = FirstBlock(); walk != 0; walk = NextOwnedBlock(walk))
    if (memory_.At<MemoryControlBlock>(platform::MakeFar(walk, 0)).owner == psp)
      owned.push_back(walk);
  for (uint16_t owned_block : owned) {
    platform::Registers r;
    r.ax.set_hi(0x49);
    // Function 49h takes the segment of the memory itself, one above its control block. The block
    // holding the prefix is among those collected.
    r.es = static_cast<uint16_t>(owned_block + 1);
    space_.machine().Interrupt(0x21, r);
  }
}

void ModuLoader::UnloadAll() {
  // Each walk starts again from the first block, because unloading rewrites
  // the chain around the freed blocks; chain order is address order.
  for (uint16_t block = NextModuleBlock(0); block != 0; block = NextModuleBlock(block))
    UnloadModule(block);
}

}  // namespace qv::modules
