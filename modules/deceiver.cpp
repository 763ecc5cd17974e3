/*
 * Ties a program to the root loader's LoaderBlock, found through the program prefix, and runs
 * child programs whose records come from the root's heap. Construction finds the block, fits the
 * program's memory to it and installs the heap and clean-up procedures. Call then finds or loads a
 * child and keeps a ChildRecord for it in a list, which FreeAll empties when the program ends. The
 * switched_ flag remembers that SwitchToRoot has made the root DOS's current process; chaining,
 * staying resident and FreeAll all undo that first.
 */
#include "modules/deceiver.h"

#include <cstring>
#include <vector>

#include "platform/machine/registers.h"
#include "records/program_prefix.h"
#include "records/record_text.h"

namespace qv::modules {

namespace {

// DOS copies a whole FCB from the address given for the second FCB, so the
// pointer variable gets an FCB's room.
constexpr uint16_t kFcbRoom = 16;
// Both rooms include the closing zero: PathSearch accepts names up to 79 and extensions up to 15
// characters.
constexpr uint16_t kSearchNameRoom = 80;
constexpr uint16_t kSearchExtensionRoom = 16;
constexpr uint16_t kRootSegmentOffset = 0x10;  // in the LoaderBlock
constexpr uint16_t kCommandTailOffset = 0xA4;  // length byte, then the text

}  // namespace

Deceiver::Deceiver(platform::ImageSpace& space, runtime::Console& console,
                   runtime::Termination& termination, storage::UnDoc& undoc, Tromper& tromper,
                   runtime::StorageSelector& storage)
    : space_(space),
      memory_(space.machine().memory()),
      console_(console),
      termination_(termination),
      undoc_(undoc),
      tromper_(tromper),
      storage_(storage) {
  const uint16_t psp = space.psp();
  loader_block_ = memory_.Pointer(platform::MakeFar(psp, records::kPrefixSecondFcbOffset));
  first_fcb_ = platform::MakeFar(psp, records::kPrefixFirstFcbOffset);
  // Only the key word is read before the pointer is trusted: a program
  // started by hand has text or nothing in its FCBs.
  const uint16_t key = memory_.Word(first_fcb_);
  // The order of the tests matters: the root segment is read through the pointer only after nil
  // and a zero key are ruled out.
  if (loader_block_.IsNil() || key == 0 ||
      key != memory_.Word(loader_block_.Plus(kRootSegmentOffset))) {
    console_.WriteLine("This is an overlay module. Do not execute it in stand alone mode.");
    termination_.Halt(kStandAloneExitCode);
  }

  loader_block_variable_ = space.Reserve(kFcbRoom);
  memory_.SetPointer(loader_block_variable_, loader_block_);
  path_ = space.Reserve(records::kPathLength);
  search_name_ = space.Reserve(kSearchNameRoom);
  search_extension_ = space.Reserve(kSearchExtensionRoom);

  // Sizes are in paragraphs of 16 bytes, counted from the prefix. With psp 2000h, an image end of
  // 3000h and a program size of 1800h, size is 1000h, the block is resized to 1800h, and heap_end_
  // becomes 3800h. Equal sizes need no DOS call.
  const uint16_t size = static_cast<uint16_t>(space.ImageEndSegment() - psp);
  const uint16_t program_size = Block().program_size;
  if (size > program_size) {
    console_.Write("Process requests ");
    console_.WriteCardinal(size);
    console_.Write(" paragraph.");
    termination_.RuntimeError("program larger than the loader's program size");
  }
  if (size < program_size) {
    // DOS function 4Ah resizes the block at ES to BX paragraphs; on failure it sets carry and
    // leaves the error code in AX.
    platform::Registers r;
    r.ax.set_hi(0x4A);
    r.es = psp;
    r.bx.x = program_size;
    space.machine().Interrupt(0x21, r);
    if (r.carry()) {
      console_.Write("Resizing error in DOS 3.00-");
      console_.WriteCardinal(r.ax.x);
      console_.WriteLn();
      termination_.Halt(kResizeExitCode);
    }
  }
  heap_end_ = static_cast<uint16_t>(psp + program_size);

  children_ = platform::kNil;
  switched_ = false;
  // From here on storage requests go to the root's heap, so this must precede the first Call,
  // which allocates a ChildRecord.
  storage_.Install(
      [this](platform::FarPtr& address, uint16_t bytes) { HeapAllocate(address, bytes); },
      [this](platform::FarPtr& address, uint16_t bytes) { HeapDeallocate(address, bytes); });
  termination_.Add([this] { FreeAll(); });
}

records::LoaderBlock& Deceiver::Block() { return memory_.At<records::LoaderBlock>(loader_block_); }

void Deceiver::SwitchToRoot() {
  // DOS notes the current process as the owner of new memory blocks and opens files in its handle
  // table, hence the switch before allocating.
  switched_ = true;
  undoc_.SetCurrentProgram(Block().root_segment);
}

void Deceiver::SwitchBack() {
  if (!switched_) return;
  undoc_.SetCurrentProgram(space_.psp());
  switched_ = false;
}

std::string Deceiver::PathSearch(std::string_view name, std::string_view extension) {
  name = name.substr(0, name.find('\0'));
  extension = extension.substr(0, extension.find('\0'));
  if (name.size() >= kSearchNameRoom || extension.size() >= kSearchExtensionRoom) return {};
  memory_.SetString(search_name_, std::string(name), kSearchNameRoom);
  memory_.SetString(search_extension_, std::string(extension), kSearchExtensionRoom);
  // Emptied first, so that a search that writes nothing reads as not found. A found path stays in
  // path_ after the return, and Call relies on that when it loads the child.
  memory_.SetByte(path_, 0);
  space_.machine().FarCall<records::RootPathSearch>(Block().path_search, search_name_,
                                                    search_extension_, path_);
  return memory_.String(path_, records::kPathLength);
}

void Deceiver::HeapAllocate(platform::FarPtr& address, uint16_t size) {
  // The switch is made at the first allocation and not undone afterwards. HeapDeallocate does not
  // switch, so FreeAll can release records while the program's own process stays current.
  if (!switched_) SwitchToRoot();
  space_.machine().FarCall<records::RootAllocate>(Block().allocate, address, size);
}

void Deceiver::HeapDeallocate(platform::FarPtr& address, uint16_t size) {
  space_.machine().FarCall<records::RootDeallocate>(Block().deallocate, address, size);
}

int16_t Deceiver::Call(std::string_view name) {
  name = name.substr(0, name.find('\0'));
  char key[8];
  // Stored names are copies of such a key, so the comparison below covers all eight bytes.
  records::SetFieldText(key, name);

  platform::FarPtr record = children_;
  while (!record.IsNil() && std::memcmp(memory_.At<ChildRecord>(record).name, key, sizeof key) != 0)
    record = memory_.At<ChildRecord>(record).next;

  if (!record.IsNil()) {
    undoc_.SetCurrentProgram(memory_.At<ChildRecord>(record).psp);
  } else {
    // The ".COM" search runs only if ".EXE" fails, so path_ ends up holding the file that was
    // found.
    if (PathSearch(name, ".EXE").empty() && PathSearch(name, ".COM").empty()) {
      console_.Write(name);
      console_.WriteLine(" ?  Error in loading.");
      return kChildNotFound;
    }
    storage_.Allocate(record, sizeof(ChildRecord));
    if (record.IsNil()) {
      console_.WriteLine("no more memory for deceiver");
      termination_.Halt(kNoChildMemoryExitCode);
    }
    ChildRecord& child = memory_.At<ChildRecord>(record);
    child = ChildRecord{};
    child.command_tail = loader_block_.Plus(kCommandTailOffset);
    child.first_fcb = first_fcb_;
    child.second_fcb = loader_block_variable_;
    std::memcpy(child.name, key, sizeof key);
    // Appended at the end of the list.
    if (children_.IsNil()) {
      children_ = record;
    } else {
      platform::FarPtr last = children_;
      while (!memory_.At<ChildRecord>(last).next.IsNil()) last = memory_.At<ChildRecord>(last).next;
      memory_.At<ChildRecord>(last).next = record;
    }

    // The record is already in the list at this point, so a failed load has to unlink it before
    // freeing it.
    const uint16_t error = tromper_.LoadChild(record, path_);
    if (error != 0) {
      console_.Write("loading error ");
      console_.Write(memory_.String(path_, records::kPathLength));
      console_.Write(" Code=");
      console_.WriteCardinal(error);
      console_.WriteLn();
      Unlink(record);
      storage_.Deallocate(record, sizeof(ChildRecord));
      return static_cast<int16_t>(error);
    }
  }

  const uint16_t result = tromper_.StartChild(record);
  // The high byte is the termination type: 0305h is a child resident with code 5, whose record
  // stays for the next Call; 0002h is a normal end with code 2, whose record goes.
  if ((result >> 8) != kResidentTermination) {
    Unlink(record);
    storage_.Deallocate(record, sizeof(ChildRecord));
  }
  return static_cast<int16_t>(result);
}

void Deceiver::Unlink(platform::FarPtr record) {
  // Reads the record's own link, so it must run before the record is deallocated. A record that is
  // not in the list changes nothing.
  const platform::FarPtr next = memory_.At<ChildRecord>(record).next;
  if (children_ == record) {
    children_ = next;
    return;
  }
  for (platform::FarPtr at = children_; !at.IsNil(); at = memory_.At<ChildRecord>(at).next) {
    ChildRecord& child = memory_.At<ChildRecord>(at);
    if (child.next == record) {
      child.next = next;
      return;
    }
  }
}

void Deceiver::ChainProgram(std::string_view name) {
  // The program's own process must be current again before it ends.
  SwitchBack();
  records::SetFieldText(Block().NextProgram, name.substr(0, name.find('\0')));
  termination_.Halt(0);
}

void Deceiver::StayResident(uint8_t code) {
  SwitchBack();
  platform::Registers r;
  r.ax.set_hi(0x31);
  r.ax.set_lo(code);
  // Function 31h keeps DX paragraphs of the current process, counted from its prefix, so
  // SwitchBack has to come first. This equals the program size set at construction.
  r.dx.x = static_cast<uint16_t>(heap_end_ - space_.psp());
  space_.machine().Interrupt(0x21, r);
  throw platform::MachineFault("DOS returned from function 31h");
}

void Deceiver::FreeAll() {
  SwitchBack();
  while (!children_.IsNil()) {
    platform::FarPtr record = children_;
    // Copied out because the record is freed before the loop ends. The head moves on first, so
    // children_ does not point at freed memory.
    const ChildRecord child = memory_.At<ChildRecord>(record);
    FreeChildMemory(child.psp);
    children_ = child.next;
    storage_.Deallocate(record, sizeof(ChildRecord));
  }
}

void Deceiver::FreeChildMemory(uint16_t child_psp) {
  platform::Registers r;
  r.ax.set_hi(0x52);
  space_.machine().Interrupt(0x21, r);
  // Function 52h returns ES:BX, and the word just before that address is the segment of the first
  // memory control block.
  uint32_t block = memory_.Word(platform::MakeFar(r.es, static_cast<uint16_t>(r.bx.x - 2)));
  // The blocks are gathered first: freeing lets DOS merge free neighbours,
  // which would move the chain under the walk.
  std::vector<uint16_t> owned;
  while (block < platform::Memory::kConventionalTop) {
    const platform::FarPtr header = platform::MakeFar(static_cast<uint16_t>(block), 0);
    const uint8_t type = memory_.Byte(header);
    if (type != 'M' && type != 'Z') break;
    // A control block holds its type at 0, the owner's prefix segment at 1 and its size in
    // paragraphs at 3. The memory itself starts one paragraph after the header, and that segment
    // is what function 49h expects.
    if (memory_.Word(header.Plus(1)) == child_psp)
      owned.push_back(static_cast<uint16_t>(block + 1));
    if (type == 'Z') break;
    // A header at 1234h with size 10h leads to the next one at 1245h. The 32-bit sum cannot wrap
    // back to low memory, so the loop's limit holds.
    block += memory_.Word(header.Plus(3)) + 1u;
  }
  for (uint16_t segment : owned) {
    platform::Registers free;
    free.ax.set_hi(0x49);
    free.es = segment;
    space_.machine().Interrupt(0x21, free);
  }
}

}  // namespace qv::modules
