// Access to the data of the work area: making an observation current in the
// observation stores, bringing a variable's descriptor into the descriptor
// window, reading and storing a variable's value of the current observation,
// choosing and ordering the observations in use, and the line commands of the
// variable tables. Store failures are fatal: their message goes through the
// message procedure the program chose (the console, or a screen window), then
// the program ends with exit status 1.
//
// A variable has two numbers. Its list entry is the item of its descriptor:
// 1 to 255 in RelationStore, 256 + k (257 to 512) for item k of
// VariableStore. Its value number (the descriptor's number) says where its
// values are:
//   1 to 255     REAL in ObservationValues, slot number - 1
//   257 to 512   REAL in DerivedValues, slot number - 257
//   513 to 767   8-byte cell in LabelValues, slot number - 513
//   above 768    REAL of the replication window (Coefficients), slot number - 769
// 0, 256 and 768 name nothing, nor does a slot beyond its window's count
// (the data window has one spare REAL after the numeric variables).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/machine/memory.h"
#include "runtime/termination.h"
#include "storage/escalier.h"
#include "text/conver_token.h"
#include "workarea/qv_definition.h"

namespace qv::workarea {

// Shows message `number` with `text` inserted.
using MessageProcedure = std::function<void(uint16_t number, std::string_view text)>;

inline constexpr uint8_t kStoreFailureExitCode = 1;
inline constexpr uint16_t kNotAValueVariable = 55;
inline constexpr uint16_t kNotALabelVariable = 56;
// What LineCommands puts into a cell it does not understand.
inline constexpr std::string_view kUnknownCommand = "?????";

class WorkAreaAccess {
 public:
  WorkAreaAccess(platform::Memory& memory, storage::ESCALIER& escalier,
                 workarea::QvDefinition& definition, runtime::Termination& termination,
                 MessageProcedure show_message);

  // Fetches item n of LabelStore (when present), DataStore (required) and
  // DerivedStore (when present) into their windows. Nothing happens when n
  // is 0 or above the observation count.
  void SelectObservation(uint16_t n);
  // Fetches replication i of BootstrapStore into its window (Coefficients),
  // where value numbers above 768 read it. Nothing happens when i is 0,
  // above the replication count, or there is no store.
  void SelectReplication(uint16_t i);
  // Brings the descriptor of list entry e into DescriptorWindow, writing the
  // other descriptor store back first when the window held one of its items.
  // Entries 0, 256 and from 513 on select nothing.
  void SelectVariable(uint16_t entry);
  // A label variable's cell; any other variable's REAL as a number token.
  text::Token CellOf(uint16_t value_number);
  // The REAL of a variable: a replication column above 768, else the REAL
  // part of CellOf.
  float ValueOf(uint16_t value_number);

  // Stores into the current observation's slot of the selected variable
  // (the descriptor window's number): a REAL of a numeric base or derived
  // variable, a cell of a label variable. A variable of another kind keeps
  // its values: message 55, or message 56 with the label's text.
  void StoreValue(float value);
  void StoreLabel(const text::Token& label);
  // Whether a value of the data set (not a derived one) was stored since
  // the program started or the data set was last written.
  // The list entry at `position` (from 1) of VariableList.
  uint16_t ListEntry(uint16_t position) const;

  bool edited() const { return edited_; }
  void set_edited(bool edited) { edited_ = edited; }
  // How many values were stored so far: a caller compares two counts to
  // see whether values were stored in between.
  uint32_t edits() const { return edits_; }

  // Chooses the observations in use: all of them under the use-all flag,
  // else those of the current map; keeps those inside the range of every
  // shown, unhidden list variable with the range flag (a label variable's
  // two labels compared as 8-character texts); orders them by the
  // sort variable, else the X variable, else not at all (recorded as the
  // order variable), equal keys in their former order. ObservationMap holds
  // them and UsedObservations counts them.
  void SelectObservations();

  // Carries out the commands typed into the name cells of the rows shown:
  // cell i belongs to list position variable scroll offset + i. Cells hold
  // "/" or "T" (scroll to this row), [count]D, DD..DD (hide; a hidden
  // variable leaves the shown part of the list), [count]M or MM..MM with an
  // A or B target (move after or before the target), S (show a hidden
  // variable, or all variables), blank or "?" (nothing). Counts stop at the
  // end of the list. A cell that is unknown, incomplete or inside another
  // command's block becomes "?????", nothing is carried out and the result
  // is FALSE; otherwise every cell is cleared and the result is TRUE.
  bool LineCommands(std::span<std::string> cells);
  // The first `count` list positions keep their variables in place: a
  // delete or a move starting there, or a move target that would put a
  // variable among them, is refused as an unknown command. 0 (the start)
  // leaves every position free.
  void FixPositions(uint16_t count) { fixed_positions_ = count; }

 private:
  enum class Kind { kNone, kBase, kDerived, kLabel, kReplication };
  struct Place {
    Kind kind;
    platform::FarPtr address;  // NIL for kNone and a missing window
  };
  // Where the current observation's value of a variable lives.
  Place PlaceOf(uint16_t value_number);

  [[noreturn]] void Fail(uint16_t message, std::string_view store);
  float RealAt(platform::FarPtr address);
  // The key of the current observation for the binary insertion.
  struct Key {
    bool label;
    float real;
    text::Token cell;
  };
  Key KeyOf(uint16_t value_number, bool label);
  static bool Below(const Key& a, const Key& b);

  platform::Memory& memory_;
  storage::ESCALIER& escalier_;
  workarea::QvDefinition& definition_;
  runtime::Termination& termination_;
  MessageProcedure show_message_;
  bool edited_ = false;
  uint32_t edits_ = 0;
  uint16_t fixed_positions_ = 0;
};

}  // namespace qv::workarea
