/*
 * Turns C++ calls for screens, fields, message windows, menus and keys into calls on a linked
 * library, each made through a numbered slot of its procedure table. Texts first go into buffers
 * in the machine's memory, reserved once at construction, and travel as an address with the last
 * valid index. Two of these buffers serve several methods, so their contents last only until the
 * next use. Message texts and the key hook instead go through the record held by the screen
 * definition. SlotProcedure throws until the library is linked.
 */
#include "modules/ansm.h"

#include <algorithm>

#include "interfaces/link_module.h"
#include "text/message.h"

namespace qv::modules {
// The bound procedure captures this, so the object must stay at the same address for as long as
// machine code can call the hook. It looks up hook_ on every call, so a hook set later needs no
// new binding.
ANSM::ANSM(platform::ImageSpace& space, modules::ScreenDefinition& screen_definition)
    : machine_(space.machine()),
      memory_(space.machine().memory()),
      screen_definition_(screen_definition),
      long_text_(space.Reserve(interfaces::kLongText)),
      result_text_(space.Reserve(interfaces::kLongText)),
      window_text_(space.Reserve(kWindowTextRoom)),
      menu_text_(space.Reserve(kMenuTextRoom)),
      hook_procedure_(space.BindProcedure<interfaces::KeyHookProcedure>([this](uint8_t& key) {
        // Calling an empty std::function would throw, so without a hook the key passes unchanged.
        if (hook_) hook_(key);
      })) {}

// Stores the hook even when there is no screen definition record yet, but in that case the
// record's key_hook is not written here. Passing an empty function leaves the procedure installed,
// and it then does nothing.
void ANSM::SetKeyHook(std::function<void(uint8_t& key)> hook) {
  hook_ = std::move(hook);
  const platform::FarPtr record = screen_definition_.screen_record();
  if (!record.IsNil())
    memory_.At<interfaces::ScreenDefinitionRecord>(record).key_hook = hook_procedure_;
}

platform::FarPtr ANSM::SlotProcedure(uint16_t slot) {
  if (!linked()) throw platform::MachineFault("a screen library stub called before LinkANSM");
  return memory_.Pointer(interfaces::SlotAddress(entry_, slot));
}

// Every call overwrites the same buffer, so the returned pointer is good only until the next
// LongText. One library call can therefore carry only one text made this way.
platform::FarPtr ANSM::LongText(std::string_view text) {
  interfaces::PutOpenArray(memory_, long_text_, interfaces::kLongText, text);
  return long_text_;
}

// Message numbers start at 1: 0 or a number above the table's count gives an empty string. A
// number within range whose address is nil gives the placeholder text instead, which also goes
// through parameter insertion.
std::string ANSM::MessageText(uint16_t n, std::string_view parameter, size_t room) const {
  const platform::FarPtr record = screen_definition_.screen_record();
  const platform::FarPtr table =
      record.IsNil() ? platform::kNil
                     : memory_.At<interfaces::ScreenDefinitionRecord>(record).messages;
  if (n == 0 || n > records::MessageCount(memory_, table)) return {};
  const platform::FarPtr address = records::MessageAddress(memory_, table, n);
  const std::string message = address.IsNil() ? std::string("|| empty message")
                                              : memory_.String(address, records::kMessageRoom);
  return text::InsertParameter(message, parameter, room);
}

// Uses its own buffer, so the message stays apart from texts placed by LongText.
// BeforeMessageWindow has to run before the window slot is called.
uint8_t ANSM::MessageWindow(uint16_t n, std::string_view parameter, uint16_t style) {
  const std::string text = MessageText(n, parameter, kWindowTextRoom);
  interfaces::PutOpenArray(memory_, window_text_, kWindowTextRoom, text);
  BeforeMessageWindow();
  return Call<interfaces::MessageWindowProcedure>(interfaces::kMessageWindowSlot, style,
                                                  window_text_,
                                                  static_cast<uint16_t>(kWindowTextRoom - 1));
}

void ANSM::ShowError(uint16_t message) {
  Call<interfaces::ShowErrorProcedure>(interfaces::kShowErrorSlot, message);
}

// Shares the slot of MessageWindow but takes the text directly, without a message table lookup or
// the BeforeMessageWindow call.
uint8_t ANSM::ShowWindow(uint16_t style, std::string_view text) {
  return Call<interfaces::MessageWindowProcedure>(interfaces::kMessageWindowSlot, style,
                                                  LongText(text),
                                                  static_cast<uint16_t>(interfaces::kLongText - 1));
}

// The text is both the starting content and the result. The prompt sits in long_text_ and the
// answer in result_text_, so neither overwrites the other.
void ANSM::ReadLine(std::string_view prompt, std::string& text, uint16_t room) {
  // The upper limit is the size of result_text_. The lower limit protects the subtraction below: a
  // room of 0 would pass 65535 as the last index, while the clamped 1 passes 0.
  room = std::clamp<uint16_t>(room, 1, interfaces::kLongText);
  interfaces::PutOpenArray(memory_, result_text_, room, text);
  Call<interfaces::ReadLineProcedure>(interfaces::kReadLineSlot, LongText(prompt),
                                      static_cast<uint16_t>(interfaces::kLongText - 1),
                                      result_text_, static_cast<uint16_t>(room - 1));
  text = memory_.String(result_text_, room);
}

bool ANSM::Menu(uint16_t& choice, uint16_t row, uint16_t column, std::string_view items) {
  interfaces::PutOpenArray(memory_, menu_text_, kMenuTextRoom, items);
  return Call<interfaces::MenuProcedure>(interfaces::kMenuSlot, choice, row, column, menu_text_,
                                         static_cast<uint16_t>(kMenuTextRoom - 1)) != 0;
}

void ANSM::ReleaseDisplay() { Call<interfaces::NoArguments>(interfaces::kReleaseDisplaySlot); }

void ANSM::DefineField(uint16_t field, uint16_t row, uint16_t column, uint16_t height,
                       uint16_t width, uint16_t kind, uint16_t colour) {
  Call<interfaces::DefineFieldProcedure>(interfaces::kDefineFieldSlot, field, row, column, height,
                                         width, kind, colour);
}

void ANSM::SetFieldText(uint16_t field, std::string_view text) {
  Call<interfaces::FieldTextProcedure>(interfaces::kSetFieldTextSlot, field, LongText(text));
}

void ANSM::SetLine(std::string_view text, uint16_t line) {
  Call<interfaces::LineProcedure>(interfaces::kSetLineSlot, LongText(text), line);
}

void ANSM::PutFieldText(uint16_t field, std::string_view text) {
  Call<interfaces::FieldTextProcedure>(interfaces::kPutFieldTextSlot, field, LongText(text));
}

void ANSM::SetFieldColour(uint16_t field, uint16_t value) {
  Call<interfaces::FieldValueProcedure>(interfaces::kFieldColourSlot, field, value);
}

void ANSM::SetFieldMode(uint16_t field, uint16_t value) {
  Call<interfaces::FieldValueProcedure>(interfaces::kFieldModeSlot, field, value);
}

void ANSM::EndScreen() { Call<interfaces::NoArguments>(interfaces::kEndScreenSlot); }

void ANSM::SetFieldCursor(uint16_t field, uint16_t start, uint16_t column) {
  Call<interfaces::FieldCursorProcedure>(interfaces::kFieldCursorSlot, field, start, column);
}

uint16_t ANSM::CurrentField() {
  return Call<interfaces::CurrentFieldProcedure>(interfaces::kCurrentFieldSlot);
}

// Shares result_text_ with ReadLine, but returns a string of its own, which later calls do not
// change. The room is clamped for the same reason as there.
std::string ANSM::ChangedField(uint16_t& field, uint16_t room) {
  room = std::clamp<uint16_t>(room, 1, interfaces::kLongText);
  Call<interfaces::ChangedFieldProcedure>(interfaces::kChangedFieldSlot, field, result_text_,
                                          static_cast<uint16_t>(room - 1));
  return memory_.String(result_text_, room);
}

// Goes through the slot named kScreenShownSlot, so look for it under that name in the procedure
// table.
void ANSM::ClearFields() { Call<interfaces::NoArguments>(interfaces::kScreenShownSlot); }

void ANSM::SelectScreen(uint16_t screen) {
  Call<interfaces::SelectScreenProcedure>(interfaces::kSelectScreenSlot, screen);
}

void ANSM::ScreenTableReplaced() {
  Call<interfaces::NoArguments>(interfaces::kScreenTableReplacedSlot);
}

void ANSM::Edit(uint16_t& changed, uint16_t& first_changed, uint16_t& exit_key) {
  Call<interfaces::EditProcedure>(interfaces::kEditSlot, changed, first_changed, exit_key);
}

// The address and size go to the library as given, with no buffer or range check in between, so
// the caller must own the whole range.
void ANSM::ClearBytes(platform::FarPtr address, uint16_t size) {
  Call<interfaces::ClearBytesProcedure>(interfaces::kClearBytesSlot, address, size);
}

void ANSM::CopyBytes(platform::FarPtr destination, platform::FarPtr source, uint16_t count) {
  Call<interfaces::CopyProcedure>(interfaces::kCopyBytesSlot, destination, source, count);
}

// Takes the same arguments as CopyBytes, destination first, and differs only in the slot.
void ANSM::CopyCharacters(platform::FarPtr destination, platform::FarPtr source, uint16_t count) {
  Call<interfaces::CopyProcedure>(interfaces::kCopyCharactersSlot, destination, source, count);
}

uint8_t ANSM::WaitKey() {
  // Starting from 0 gives a defined result even if the procedure leaves the key unset.
  uint8_t key = 0;
  Call<interfaces::WaitKeyProcedure>(interfaces::kWaitKeySlot, key);
  return key;
}

void ANSM::Geometry(platform::FarPtr state, uint16_t& columns, uint16_t& rows) {
  Call<interfaces::GeometryProcedure>(interfaces::kGeometrySlot, state, columns, rows);
}

void ANSM::ChartInitialisation(uint16_t value) {
  Call<interfaces::OneValueProcedure>(interfaces::kChartInitialisationSlot, value);
}

void ANSM::BeforeMessageWindow() {
  Call<interfaces::NoArguments>(interfaces::kBeforeMessageWindowSlot);
}

void ANSM::SetUp() { Call<interfaces::NoArguments>(interfaces::kSetUpSlot); }

}  // namespace qv::modules
