/*
 * Offers the program's heap, text, console, vector and halt services to the library as far
 * procedures, and settles which screen definition record both sides use. The procedures are bound
 * once, at construction; Link then puts their addresses into the table, so it can run again
 * without binding anew. Within Link each step leans on earlier ones: the record takes its geometry
 * from the library's screen state, and the set-up call needs the imports in place. The text
 * procedures copy their arrays into strings, work on those and write the result back.
 */
#include "modules/link_ansm.h"

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

#include "platform/machine/registers.h"

namespace qv::modules {

LinkANSM::LinkANSM(platform::ImageSpace& space, ModuLoader& loader, runtime::Console& console,
                   runtime::Termination& termination, runtime::StorageSelector& storage,
                   storage::ESCALIER& escalier, modules::ScreenDefinition& screen_definition,
                   ANSM& ansm)
    : machine_(space.machine()),
      memory_(space.machine().memory()),
      console_(console),
      termination_(termination),
      storage_(storage),
      escalier_(escalier),
      screen_definition_(screen_definition),
      ansm_(ansm),
      link_(space, loader, console, termination, interfaces::kAnsmLibraryName) {
  BindImports(space);
}

// An open array arrives with its highest index, not its size: a high of 7 means 8 characters.
std::string LinkANSM::Text(platform::FarPtr text, uint16_t high) {
  return memory_.String(text, high + 1u);
}

// DOS function 35h: AH holds the function and AL the vector number, so just the low byte of number
// counts. The vector comes back in ES:BX.
platform::FarPtr LinkANSM::Vector(uint16_t number) {
  platform::Registers r;
  r.ax.set_hi(0x35);
  r.ax.set_lo(static_cast<uint8_t>(number));
  machine_.Interrupt(0x21, r);
  return platform::MakeFar(r.es, r.bx.x);
}

// DOS function 25h takes the new vector in DS:DX, not in ES:BX where function 35h returns it.
void LinkANSM::SetVector(uint16_t number, platform::FarPtr vector) {
  platform::Registers r;
  r.ax.set_hi(0x25);
  r.ax.set_lo(static_cast<uint8_t>(number));
  r.ds = vector.segment;
  r.dx.x = vector.offset;
  machine_.Interrupt(0x21, r);
}

// The bound procedures hold this object's address, so it must stay in place for as long as the
// library can call them.
void LinkANSM::BindImports(platform::ImageSpace& space) {
  auto bind = [&](uint16_t slot, auto signature, auto procedure) {
    using Signature = typename decltype(signature)::type;
    // Slots count from kAllocateSlot, so slot 72 goes to element 0 and slot 89 to element 17. A
    // slot outside that range would write beyond the array.
    imports_[slot - interfaces::kAllocateSlot] =
        space.BindProcedure<Signature>(std::function<Signature>(procedure));
  };
  bind(interfaces::kAllocateSlot, std::type_identity<interfaces::HeapProcedureSignature>{},
       [this](platform::FarPtr& address, uint16_t size) { storage_.Allocate(address, size); });
  bind(interfaces::kDeallocateSlot, std::type_identity<interfaces::HeapProcedureSignature>{},
       [this](platform::FarPtr& address, uint16_t size) { storage_.Deallocate(address, size); });
  bind(interfaces::kOpenEscalierSlot, std::type_identity<interfaces::OpenEscalierProcedure>{},
       [this](platform::FarPtr& esc, uint16_t page_size, uint16_t item_count,
              platform::FarPtr buffer, uint16_t slot_count) {
         return static_cast<uint8_t>(
             escalier_.OpenEscalier(esc, page_size, item_count, buffer, slot_count));
       });
  bind(interfaces::kAssignSlot, std::type_identity<interfaces::AssignProcedure>{},
       [this](platform::FarPtr source, uint16_t source_high, platform::FarPtr target,
              uint16_t target_high) {
         interfaces::PutOpenArray(memory_, target, target_high + 1u, Text(source, source_high));
       });
  // Both sources are copied out before the target is written, so the target may be the same array
  // as either of them.
  bind(interfaces::kConcatenateSlot, std::type_identity<interfaces::ConcatenateProcedure>{},
       [this](platform::FarPtr first, uint16_t first_high, platform::FarPtr second,
              uint16_t second_high, platform::FarPtr target, uint16_t target_high) {
         interfaces::PutOpenArray(memory_, target, target_high + 1u,
                                  Text(first, first_high) + Text(second, second_high));
       });
  bind(interfaces::kCompareSlot, std::type_identity<interfaces::CompareProcedure>{},
       [this](platform::FarPtr a, uint16_t a_high, platform::FarPtr b, uint16_t b_high) {
         // compare promises just a sign, so the result is brought to -1, 0 or 1: "AB" against
         // "ABC" gives -1.
         const int order = Text(a, a_high).compare(Text(b, b_high));
         return static_cast<int16_t>(order < 0 ? -1 : (order > 0 ? 1 : 0));
       });
  bind(interfaces::kLengthSlot, std::type_identity<interfaces::LengthProcedure>{},
       [this](platform::FarPtr text, uint16_t high) {
         return static_cast<uint16_t>(Text(text, high).size());
       });
  bind(interfaces::kCopySlot, std::type_identity<interfaces::SubstringProcedure>{},
       [this](platform::FarPtr source, uint16_t source_high, uint16_t index, uint16_t count,
              platform::FarPtr target, uint16_t target_high) {
         // An index at or past the end gives an empty text; the test also keeps substr from
         // throwing. A count that runs over is cut: "CHART" with index 3 and count 9 gives "RT".
         const std::string text = Text(source, source_high);
         interfaces::PutOpenArray(memory_, target, target_high + 1u,
                                  index < text.size() ? text.substr(index, count) : "");
       });
  bind(interfaces::kPositionSlot, std::type_identity<interfaces::PositionProcedure>{},
       [this](platform::FarPtr pattern, uint16_t pattern_high, platform::FarPtr text,
              uint16_t text_high) {
         // A miss returns the size of the text array, not the length of its text: with text_high
         // 11 it is 12, one past the last index.
         const size_t at = Text(text, text_high).find(Text(pattern, pattern_high));
         return static_cast<uint16_t>(at == std::string::npos ? text_high + 1u : at);
       });
  bind(interfaces::kDeleteSlot, std::type_identity<interfaces::DeleteProcedure>{},
       [this](platform::FarPtr text, uint16_t high, uint16_t index, uint16_t count) {
         std::string value = Text(text, high);
         // An index past the end leaves the text as it was. "ABCDE" with index 1 and count 2
         // becomes "ADE".
         if (index < value.size()) value.erase(index, count);
         interfaces::PutOpenArray(memory_, text, high + 1u, value);
       });
  bind(interfaces::kWriteStringSlot, std::type_identity<interfaces::WriteStringProcedure>{},
       [this](platform::FarPtr text, uint16_t high) { console_.Write(Text(text, high)); });
  bind(interfaces::kWriteLineEndSlot, std::type_identity<interfaces::NoArguments>{},
       [this] { console_.WriteLn(); });
  bind(interfaces::kGetVectorSlot, std::type_identity<interfaces::GetVectorProcedure>{},
       [this](uint16_t number, platform::FarPtr& vector) { vector = Vector(number); });
  bind(interfaces::kInstallRoutineSlot, std::type_identity<interfaces::InstallRoutineProcedure>{},
       [this](uint16_t number, platform::FarPtr routine, platform::FarPtr& previous) {
         // The old vector has to be fetched first; after SetVector the caller would get its own
         // routine back and could not restore the former one.
         previous = Vector(number);
         SetVector(number, routine);
       });
  bind(interfaces::kSetVectorSlot, std::type_identity<interfaces::SetVectorProcedure>{},
       [this](uint16_t number, platform::FarPtr vector) { SetVector(number, vector); });
  bind(interfaces::kHaltSlot, std::type_identity<interfaces::HaltProcedure>{},
       [this](uint16_t exit_code) { termination_.Halt(static_cast<uint8_t>(exit_code)); });
  bind(interfaces::kNumberToTextSlot, std::type_identity<interfaces::NumberToTextProcedure>{},
       [this](uint16_t value, uint16_t width, platform::FarPtr text, uint16_t high) {
         std::string digits = std::to_string(value);
         // The width is a minimum: 42 at width 5 gets three leading spaces, while 12345 at width 3
         // keeps all its digits.
         if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
         interfaces::PutOpenArray(memory_, text, high + 1u, digits);
       });
  // Accepts one run of digits with spaces before or after it: " 42 " gives 42, while "4 2", "-1"
  // and an empty text leave done at 0. The value is set on success alone.
  bind(interfaces::kTextToNumberSlot, std::type_identity<interfaces::TextToNumberProcedure>{},
       [this](platform::FarPtr text, uint16_t high, uint16_t& value, uint8_t& done) {
         const std::string digits = Text(text, high);
         size_t i = digits.find_first_not_of(' ');
         uint32_t number = 0;
         done = 0;
         if (i == std::string::npos || digits[i] < '0' || digits[i] > '9') return;
         for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) {
           number = number * 10 + static_cast<uint32_t>(digits[i] - '0');
           // Testing after each digit keeps the sum at 655359 or less, so 32 bits suffice for a
           // text of any length. 65535 passes and 65536 fails.
           if (number > 0xFFFF) return;
         }
         if (digits.find_first_not_of(' ', i) != std::string::npos) return;
         value = static_cast<uint16_t>(number);
         done = 1;
       });
}

// Needs screen_state_, so Link must have read the table before this runs.
platform::FarPtr LinkANSM::CreateRecord() {
  platform::FarPtr record = platform::kNil;
  storage_.Allocate(record, sizeof(interfaces::ScreenDefinitionRecord));
  if (record.IsNil()) {
    console_.WriteLine(" insufficient memory for screen definition ");
    termination_.Halt(kNoScreenRecordExitCode);
  }
  // Fields not set below must start at zero, not with whatever the heap block held.
  memory_.Fill(record, sizeof(interfaces::ScreenDefinitionRecord), 0);
  const interfaces::ScreenState& state = memory_.At<interfaces::ScreenState>(screen_state_);
  interfaces::ScreenDefinitionRecord& r = memory_.At<interfaces::ScreenDefinitionRecord>(record);
  // Rows are counted from 1 and last_row from 0, so 25 rows give 24.
  r.last_row = static_cast<uint16_t>(state.rows - 1);
  r.columns = state.columns;
  r.image_size = static_cast<uint16_t>(interfaces::kImageFixedBytes + state.rows * state.columns);
  r.attributes[0] = 0x07;
  r.attributes[1] = 0x17;
  r.attributes[2] = 0x71;
  r.attributes[3] = 0x71;
  // Copies the 33 characters without a closing zero, as a string_view has none to give.
  std::memcpy(r.identification, kScreenIdentification.data(), kScreenIdentification.size());
  r.key_hook = ansm_.hook_procedure();
  // Keeps the record with the program, so that a later Link finds it instead of making another.
  screen_definition_.set_screen_record(record);
  return record;
}

void LinkANSM::Link() {
  const bool loaded = link_.Load();
  ansm_.set_entry(link_.entry());
  screen_definition_cell_ = link_.Slot(interfaces::kScreenDefinitionCellSlot);
  screen_state_ = link_.Slot(interfaces::kScreenStateSlot);
  // One step further than its neighbours: they keep what the slot holds, this keeps what lies at
  // that address.
  video_ = link_.CellValue(interfaces::kVideoCellSlot);
  key_code_procedure_ = link_.Slot(interfaces::kKeyCodeSlot);

  platform::FarPtr record = screen_definition_.screen_record();
  // Set-up is due for a new record alone; a record that the program already had is passed on
  // without it.
  bool created = false;
  if (loaded) {
    if (record.IsNil()) {
      record = CreateRecord();
      created = true;
    }
    link_.SetCellValue(interfaces::kScreenDefinitionCellSlot, record);
  } else {
    // A library left resident by another run points at a record that is gone.
    link_.RequireRecord(interfaces::kScreenDefinitionCellSlot, record, interfaces::kIllegalAnsm);
  }
  // Done for a resident library too, whose table would otherwise keep the addresses of an earlier
  // link.
  for (uint16_t slot = interfaces::kAllocateSlot; slot <= interfaces::kTextToNumberSlot; ++slot)
    link_.Import(slot, imports_[slot - interfaces::kAllocateSlot]);
  // Follows the imports because it may itself call into the library, when word 2 asks for that.
  link_.WriteDataSegment(true);
  // The record outlives the program that made it: the hook field must name
  // this program's procedure, not one of a program that has ended.
  if (!record.IsNil())
    memory_.At<interfaces::ScreenDefinitionRecord>(record).key_hook = ansm_.hook_procedure();
  // The set-up allocates through the imported heap procedure, so it comes last.
  if (created) ansm_.SetUp();
}

}  // namespace qv::modules
