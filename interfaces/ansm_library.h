// The screen and keyboard library "ANSM" (in the run-time link module
// Tamsolin) as the library and the programs share it: its procedure table,
// the signature of each slot, the screen definition record that a program
// hands to it and the screen state record it keeps.
//
// Texts: an open character array is passed as its address and its HIGH
// (size less 1); a long text is a 256-character array, passed by address
// after the caller copied it there. Texts end at their first NUL. VAR
// parameters other than texts are references.
//
// Screens. The library keeps numbered screens, 0 to 31; one is current
// (slot 26 selects, a number never used before gives an empty screen). A
// screen is a grid of cells and up to 255 fields (numbers 1 to 255). Rows
// and columns count from 0; row 0 holds the title line, the last row the
// help line, where a number before a colon ("2:Save") shows as the key that
// gives that exit code ("F2:Save"). The whole current screen lives in the
// screen image that the screen definition record points to, so that a copy
// of the image (a saved screen of the screen table) brought back into it
// shows the screen again with its texts and fields. A field's text is its
// cells without trailing blanks; defining a field blanks its cells.
//
// Field kinds and modes: 0 shown only (the cursor skips it), 1 an input
// field, 2 an input field whose text the first character typed replaces.
// Colours are PC text attributes (background x 16 + foreground); 0 takes
// the record's attribute 2 for input fields and 1 for the others, and a
// value below 16 given to slot 17 keeps the field's background.
//
// Editing (slot 29): the program's key hook gets every key code first; a
// code with an exit code ends the edit (the key table,
// libraries/tamsolin/key_table.h), the help key that no hook consumed lists
// the keys, and the others edit the fields. The edit starts on the field the
// last edit of the screen ended on, else on the field slot 20 names, else
// on the first field by rows and columns.
//
// Message window styles (slot 4): 4 and 19 help, 7 and 13 questions (no
// hint), 9, 12 and 20 errors, 6 a notice low on the screen, any other a
// notice. Every window waits for a key and returns its code.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/machine/far_ptr.h"
#include "platform/machine/memory.h"

namespace qv::interfaces {

inline constexpr const char* kAnsmLibraryName = "ANSM";
inline constexpr const char* kIllegalAnsm = "Illegal ANSM.  execute sweepRLM";

// Bytes of a screen image besides one byte per cell.
inline constexpr uint16_t kImageFixedBytes = 1186;
inline constexpr uint16_t kLongText = 256;
inline constexpr uint16_t kLastField = 255;
// Writes an open array of `room` characters: the text cut to fit, and a
// NUL when it is shorter.
inline void PutOpenArray(platform::Memory& memory, platform::FarPtr at, uint32_t room,
                         std::string_view text) {
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(text.size()), room);
  auto bytes = memory.Bytes(at, n);
  std::copy_n(text.begin(), n, bytes.begin());
  if (n < room) memory.SetByte(at.Plus(static_cast<uint16_t>(n)), 0);
}

struct __attribute__((packed)) ScreenDefinitionRecord {
  platform::FarPtr screen_table;  // 00h: Escalier of saved screens; NIL before the first load
  platform::FarPtr screen_image;  // 04h: the current screen, image_size bytes
  uint16_t attributes[4];         // 08h: 1 text, 2 input fields, 3 names and highlights,
                                  //      4 title, help line and frames
  uint16_t image_size;            // 10h: bytes of one screen image
  platform::FarPtr messages;      // 12h: the message table (text/message.h)
  platform::FarPtr key_hook;      // 16h: KeyHookProcedure of the program, NIL: none
  uint16_t last_row;              // 1Ah: rows less 1
  uint16_t columns;               // 1Ch
  char identification[33];        // 1Eh: the maker's identification line
  uint8_t reserved[21];           // 3Fh
};
static_assert(sizeof(ScreenDefinitionRecord) == 84);
static_assert(offsetof(ScreenDefinitionRecord, screen_image) == 0x04);
static_assert(offsetof(ScreenDefinitionRecord, attributes) == 0x08);
static_assert(offsetof(ScreenDefinitionRecord, image_size) == 0x10);
static_assert(offsetof(ScreenDefinitionRecord, messages) == 0x12);
static_assert(offsetof(ScreenDefinitionRecord, key_hook) == 0x16);
static_assert(offsetof(ScreenDefinitionRecord, last_row) == 0x1A);
static_assert(offsetof(ScreenDefinitionRecord, columns) == 0x1C);
static_assert(offsetof(ScreenDefinitionRecord, identification) == 0x1E);

// The library's screen state record (slot 66).
struct __attribute__((packed)) ScreenState {
  uint16_t mode;           // 00h: the video mode of the screens (3: colour text)
  uint16_t columns;        // 02h
  uint16_t rows;           // 04h
  uint16_t screen;         // 06h: the current screen's number
  uint16_t field;          // 08h: the current field
  uint16_t insert;         // 0Ah: BOOLEAN, typing inserts
  uint16_t chart_mode;     // 0Ch: what slot 46 was given
  platform::FarPtr video;  // 0Eh: the cells the library shows (character, attribute)
};
static_assert(sizeof(ScreenState) == 18);
static_assert(offsetof(ScreenState, rows) == 4);
static_assert(offsetof(ScreenState, video) == 0x0E);

enum AnsmSlot : uint16_t {
  kShowErrorSlot = 1,              // ShowErrorProcedure: message n of the table as an error
  kMessageWindowSlot = 4,          // MessageWindowProcedure
  kReadLineSlot = 5,               // ReadLineProcedure
  kMenuSlot = 6,                   // MenuProcedure
  kReleaseDisplaySlot = 8,         // NoArguments: the display back to console output
  kDefineFieldSlot = 11,           // DefineFieldProcedure
  kSetFieldTextSlot = 12,          // FieldTextProcedure
  kSetLineSlot = 13,               // LineProcedure: line 0 the title, 1 the help line
  kPutFieldTextSlot = 15,          // FieldTextProcedure, the same as 12
  kFieldColourSlot = 17,           // FieldValueProcedure
  kFieldModeSlot = 18,             // FieldValueProcedure: 0 protects
  kEndScreenSlot = 19,             // NoArguments: a blank display until the next screen
  kFieldCursorSlot = 20,           // FieldCursorProcedure
  kCurrentFieldSlot = 21,          // CurrentFieldProcedure
  kChangedFieldSlot = 23,          // ChangedFieldProcedure
  kScreenShownSlot = 24,           // NoArguments: the current screen loses its fields, their
                                   // cells blanked, and is shown
  kSelectScreenSlot = 26,          // SelectScreenProcedure
  kScreenTableReplacedSlot = 27,   // NoArguments: check the image, start an empty screen if
                                   // it holds none
  kEditSlot = 29,                  // EditProcedure
  kClearBytesSlot = 33,            // ClearBytesProcedure
  kCopyBytesSlot = 34,             // CopyProcedure
  kCopyCharactersSlot = 37,        // CopyProcedure, stops after a NUL
  kWaitKeySlot = 42,               // WaitKeyProcedure
  kGeometrySlot = 45,              // GeometryProcedure
  kChartInitialisationSlot = 46,   // OneValueProcedure
  kBeforeMessageWindowSlot = 52,   // NoArguments: the text screen back on the display
  kSetUpSlot = 63,                 // NoArguments: allocates the screen image
  kScreenDefinitionCellSlot = 65,  // pointer cell: FarPtr to the program's record
  kScreenStateSlot = 66,           // the ScreenState record itself
  kVideoCellSlot = 67,             // pointer cell: FarPtr to the cells shown
  kKeyCodeSlot = 68,               // KeyCodeProcedure
  kAllocateSlot = 72,              // imported: HeapProcedureSignature
  kDeallocateSlot = 73,            // imported: HeapProcedureSignature
  kOpenEscalierSlot = 74,          // imported: OpenEscalierProcedure
  kAssignSlot = 75,                // imported: AssignProcedure
  kConcatenateSlot = 76,           // imported: ConcatenateProcedure
  kCompareSlot = 77,               // imported: CompareProcedure
  kLengthSlot = 78,                // imported: LengthProcedure
  kCopySlot = 79,                  // imported: SubstringProcedure
  kPositionSlot = 80,              // imported: PositionProcedure
  kDeleteSlot = 81,                // imported: DeleteProcedure
  kWriteStringSlot = 82,           // imported: WriteStringProcedure
  kWriteLineEndSlot = 83,          // imported: NoArguments
  kGetVectorSlot = 84,             // imported: GetVectorProcedure
  kInstallRoutineSlot = 85,        // imported: InstallRoutineProcedure
  kSetVectorSlot = 86,             // imported: SetVectorProcedure
  kHaltSlot = 87,                  // imported: HaltProcedure
  kNumberToTextSlot = 88,          // imported: NumberToTextProcedure
  kTextToNumberSlot = 89,          // imported: TextToNumberProcedure
};
inline constexpr uint16_t kAnsmSlots = 89;

using NoArguments = void();
using ShowErrorProcedure = void(uint16_t message);
// Returns the key that closed the window.
using MessageWindowProcedure = uint8_t(uint16_t style, platform::FarPtr text, uint16_t high);
// The text is shown for editing and holds the typed line afterwards; empty
// when the prompt was cancelled.
using ReadLineProcedure = void(platform::FarPtr prompt, uint16_t prompt_high, platform::FarPtr text,
                               uint16_t text_high);
// Items separated by "|"; the part before the first "|" is the menu's title.
// TRUE when an item was chosen; choice counts the items from 0. The two
// placement values are the top row and the left column.
using MenuProcedure = uint8_t(uint16_t& choice, uint16_t row, uint16_t column,
                              platform::FarPtr items, uint16_t high);
using DefineFieldProcedure = void(uint16_t field, uint16_t row, uint16_t column, uint16_t height,
                                  uint16_t width, uint16_t kind, uint16_t colour);
using FieldTextProcedure = void(uint16_t field, platform::FarPtr long_text);
using LineProcedure = void(platform::FarPtr long_text, uint16_t line);
using FieldValueProcedure = void(uint16_t field, uint16_t value);
// start: TRUE makes the field the one an edit starts on; column: where in
// the field the cursor starts.
using FieldCursorProcedure = void(uint16_t field, uint16_t start, uint16_t column);
using CurrentFieldProcedure = uint16_t();
// The text of `field`, then field := the next changed field, 0 after the last.
using ChangedFieldProcedure = void(uint16_t& field, platform::FarPtr text, uint16_t high);
using SelectScreenProcedure = void(uint16_t screen);
// The user edits the current screen until a key with an exit code.
using EditProcedure = void(uint16_t& changed, uint16_t& first_changed, uint16_t& exit_key);
using ClearBytesProcedure = void(platform::FarPtr address, uint16_t size);
using CopyProcedure = void(platform::FarPtr destination, platform::FarPtr source, uint16_t count);
using WaitKeyProcedure = void(uint8_t& key);
using GeometryProcedure = void(platform::FarPtr state, uint16_t& columns, uint16_t& rows);
using OneValueProcedure = void(uint16_t value);
using KeyCodeProcedure = uint8_t(uint16_t bios_word);

// What the program's key hook receives: each key code, which it may replace
// (0: the key is consumed).
using KeyHookProcedure = void(uint8_t& key);

// The program's procedures the library imports.
using HeapProcedureSignature = void(platform::FarPtr& address, uint16_t size);
using OpenEscalierProcedure = uint8_t(platform::FarPtr& esc, uint16_t page_size,
                                      uint16_t item_count, platform::FarPtr buffer,
                                      uint16_t slot_count);
using AssignProcedure = void(platform::FarPtr source, uint16_t source_high, platform::FarPtr target,
                             uint16_t target_high);
using ConcatenateProcedure = void(platform::FarPtr first, uint16_t first_high,
                                  platform::FarPtr second, uint16_t second_high,
                                  platform::FarPtr target, uint16_t target_high);
// Negative, 0 or positive as a sorts before, with or after b.
using CompareProcedure = int16_t(platform::FarPtr a, uint16_t a_high, platform::FarPtr b,
                                 uint16_t b_high);
using LengthProcedure = uint16_t(platform::FarPtr text, uint16_t high);
// `count` characters of source from `index` (from 0) into target.
using SubstringProcedure = void(platform::FarPtr source, uint16_t source_high, uint16_t index,
                                uint16_t count, platform::FarPtr target, uint16_t target_high);
// Index of pattern in text, or the text's HIGH + 1 when it is not there.
using PositionProcedure = uint16_t(platform::FarPtr pattern, uint16_t pattern_high,
                                   platform::FarPtr text, uint16_t text_high);
using DeleteProcedure = void(platform::FarPtr text, uint16_t high, uint16_t index, uint16_t count);
using WriteStringProcedure = void(platform::FarPtr text, uint16_t high);
using GetVectorProcedure = void(uint16_t number, platform::FarPtr& vector);
// Points vector `number` at the routine and gives back what it pointed to.
using InstallRoutineProcedure = void(uint16_t number, platform::FarPtr routine,
                                     platform::FarPtr& previous);
using SetVectorProcedure = void(uint16_t number, platform::FarPtr vector);
using HaltProcedure = void(uint16_t exit_code);
// Decimal, right-aligned in width characters (no padding when narrower).
using NumberToTextProcedure = void(uint16_t value, uint16_t width, platform::FarPtr text,
                                   uint16_t high);
using TextToNumberProcedure = void(platform::FarPtr text, uint16_t high, uint16_t& value,
                                   uint8_t& done);

}  // namespace qv::interfaces
