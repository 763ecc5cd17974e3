// ANSM: the program's stubs for the screen and keyboard library "ANSM",
// one ordinary procedure per library procedure the programs use, and the
// two message procedures built on them. A stub copies a text argument into
// an array of the program's data (256 characters for texts and long texts)
// and calls the slot with it; a VAR text comes back through such an array.
// Slot numbers, parameters and the screen model: interfaces/ansm_library.h.
//
// The entry (the library's image start) is set by LinkANSM; every stub
// called before that is a machine fault.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "interfaces/ansm_library.h"
#include "modules/screen_definition.h"
#include "platform/machine/image.h"

namespace qv::modules {

// The text MessageWindow shows: an 81-character array.
inline constexpr uint16_t kWindowTextRoom = 81;
inline constexpr uint16_t kMessageWindowStyle = 3;
inline constexpr uint16_t kTypedLineRoom = 65;
// Menu texts: room for the program menu's " Select " and 32 entries of "|"
// and a program name, beyond a long text.
inline constexpr uint16_t kMenuEntries = 32;
inline constexpr uint16_t kMenuTextRoom = 8 + kMenuEntries * 9 + 1;

class ANSM {
 public:
  // Binds the program's key hook procedure.
  ANSM(platform::ImageSpace& space, modules::ScreenDefinition& screen_definition);

  platform::FarPtr entry() const { return entry_; }
  bool linked() const { return !entry_.IsNil(); }
  void set_entry(platform::FarPtr entry) { entry_ = entry; }

  // The program's far procedure for the record's hook field: it calls the
  // hook installed last, and passes keys unchanged while there is none.
  platform::FarPtr hook_procedure() const { return hook_procedure_; }
  // Installs the hook and points the record's hook field at the program's
  // hook procedure.
  void SetKeyHook(std::function<void(uint8_t& key)> hook);

  // Message n of the message table of the screen definition record with the
  // parameter in place of its first "||" (or appended), cut to `room`. A
  // number above the table's count gives the empty text; an entry without a
  // text reads "|| empty message".
  std::string MessageText(uint16_t n, std::string_view parameter,
                          size_t room = interfaces::kLongText) const;
  // MessageText into an 81-character text, slot 52, then slot 4 with the
  // style; the key that closed the window.
  uint8_t MessageWindow(uint16_t n, std::string_view parameter,
                        uint16_t style = kMessageWindowStyle);

  // The library's procedures, by slot.
  void ShowError(uint16_t message);                           // 1
  uint8_t ShowWindow(uint16_t style, std::string_view text);  // 4
  // The typed line: `text` is offered for editing and holds the answer.
  void ReadLine(std::string_view prompt, std::string& text,
                uint16_t room = kTypedLineRoom);  // 5
  bool Menu(uint16_t& choice, uint16_t row, uint16_t column,
            std::string_view items);  // 6
  void ReleaseDisplay();              // 8
  void DefineField(uint16_t field, uint16_t row, uint16_t column, uint16_t height, uint16_t width,
                   uint16_t kind, uint16_t colour);                      // 11
  void SetFieldText(uint16_t field, std::string_view text);              // 12
  void SetLine(std::string_view text, uint16_t line);                    // 13
  void PutFieldText(uint16_t field, std::string_view text);              // 15
  void SetFieldColour(uint16_t field, uint16_t value);                   // 17
  void SetFieldMode(uint16_t field, uint16_t value);                     // 18
  void EndScreen();                                                      // 19
  void SetFieldCursor(uint16_t field, uint16_t start, uint16_t column);  // 20
  uint16_t CurrentField();                                               // 21
  // The text of `field`; field becomes the next changed field, 0 after the last.
  std::string ChangedField(uint16_t& field, uint16_t room = interfaces::kLongText);  // 23
  // The current screen loses its fields (their cells blanked) and is shown.
  void ClearFields();                                                         // 24
  void SelectScreen(uint16_t screen);                                         // 26
  void ScreenTableReplaced();                                                 // 27
  void Edit(uint16_t& changed, uint16_t& first_changed, uint16_t& exit_key);  // 29
  void ClearBytes(platform::FarPtr address, uint16_t size);                   // 33
  void CopyBytes(platform::FarPtr destination, platform::FarPtr source,
                 uint16_t count);  // 34
  void CopyCharacters(platform::FarPtr destination, platform::FarPtr source,
                      uint16_t count);                                       // 37
  uint8_t WaitKey();                                                         // 42
  void Geometry(platform::FarPtr state, uint16_t& columns, uint16_t& rows);  // 45
  void ChartInitialisation(uint16_t value);                                  // 46
  void BeforeMessageWindow();                                                // 52
  void SetUp();                                                              // 63

 private:
  template <class Signature, class... Args>
  auto Call(uint16_t slot, Args&&... args) {
    return machine_.FarCall<Signature>(SlotProcedure(slot), std::forward<Args>(args)...);
  }
  platform::FarPtr SlotProcedure(uint16_t slot);
  // The text in the 256-character array, cut to fit.
  platform::FarPtr LongText(std::string_view text);

  platform::Machine& machine_;
  platform::Memory& memory_;
  modules::ScreenDefinition& screen_definition_;
  platform::FarPtr entry_;
  platform::FarPtr long_text_;    // 256 characters
  platform::FarPtr result_text_;  // 256 characters: VAR texts
  platform::FarPtr window_text_;  // 81 characters
  platform::FarPtr menu_text_;    // kMenuTextRoom characters
  platform::FarPtr hook_procedure_;
  std::function<void(uint8_t&)> hook_;
};

}  // namespace qv::modules
