/*
 * Brings variables, observations and replications from their stores into shared windows, and
 * reads, writes, filters and orders what the windows hold. A value is reached in two steps: a
 * Select method fills a window, then PlaceOf turns a value number into an address inside it.
 * SelectObservations builds on both to rewrite the observation map, and LineCommands turns
 * commands typed into name cells into changes of the variable list. A later fetch replaces what a
 * window holds, so values needed for longer are copied first. A failed fetch ends the run through
 * Fail.
 */
#include "workarea/work_area_access.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "runtime/ascii_case.h"

namespace qv::workarea {

namespace {

constexpr uint16_t kFetchFailed = 3;
constexpr uint16_t kStoreMissing = 8;
constexpr uint16_t kDerivedFirst = records::kDerivedBase + 1;
constexpr uint16_t kLabelFirst = records::kLabelBase + 1;
constexpr uint16_t kReplicationFirst = records::kReplicationBase + 1;

// A list entry that has a descriptor: 1 to 255, or 257 to 512.
bool IsDescriptorEntry(uint16_t entry) {
  return entry != 0 && entry != records::kDerivedBase && entry <= records::kLabelBase;
}

// One name cell read as a line command.
enum class Op { kNothing, kTop, kDelete, kMove, kAfter, kBefore, kShow };
struct Command {
  Op op = Op::kNothing;
  bool block = false;  // DD or MM
  uint16_t count = 1;
};

// An empty optional means an unknown command, while a blank cell or "?" is a valid command that
// does nothing. Case and outer blanks do not matter, and text after a NUL or the eighth character
// is ignored.
std::optional<Command> ParseCommand(std::string_view cell) {
  std::string text(cell.substr(0, std::min<size_t>(cell.size(), 8)));
  text = text.substr(0, text.find('\0'));
  text = runtime::AsciiUpper(text);
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return Command{};
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (text == "?") return Command{};
  if (text == "/" || text == "T") return Command{Op::kTop};
  if (text == "S") return Command{Op::kShow};
  if (text == "A") return Command{Op::kAfter};
  if (text == "B") return Command{Op::kBefore};
  if (text == "DD") return Command{Op::kDelete, true};
  if (text == "MM") return Command{Op::kMove, true};
  const size_t digits = text.find_first_not_of("0123456789");
  if (digits == std::string::npos || digits + 1 != text.size()) return std::nullopt;
  const Op op = text[digits] == 'D' ? Op::kDelete : text[digits] == 'M' ? Op::kMove : Op::kNothing;
  if (op == Op::kNothing) return std::nullopt;
  // Without digits the count is 1. The cap is applied at each digit, so "99999D" ends at 65535
  // instead of overflowing, and "0D" is refused below.
  uint32_t count = digits == 0 ? 1 : 0;
  for (size_t i = 0; i < digits; ++i)
    count = std::min<uint32_t>(count * 10 + static_cast<uint32_t>(text[i] - '0'), 0xFFFF);
  if (count == 0) return std::nullopt;
  return Command{op, false, static_cast<uint16_t>(count)};
}

}  // namespace

WorkAreaAccess::WorkAreaAccess(platform::Memory& memory, storage::ESCALIER& escalier,
                               workarea::QvDefinition& definition,
                               runtime::Termination& termination, MessageProcedure show_message)
    : memory_(memory),
      escalier_(escalier),
      definition_(definition),
      termination_(termination),
      show_message_(std::move(show_message)) {}

// Callers rely on Halt not coming back: after a missing store, SelectVariable would go on to fetch
// from a NIL pointer.
void WorkAreaAccess::Fail(uint16_t message, std::string_view store) {
  show_message_(message, store);
  termination_.Halt(kStoreFailureExitCode);
}

// Fetches item n of the label, data and derived stores together, so that the values read next
// belong to one observation. Numbers start at 1, and one out of range leaves the windows on the
// observation they had. The data store must exist; the other two may be NIL.
void WorkAreaAccess::SelectObservation(uint16_t n) {
  records::WorkArea& area = definition_.Get();
  if (n == 0 || n > area.ObservationCount) return;
  if (!area.LabelStore.IsNil() && escalier_.FetchItem(area.LabelStore, n) == 0)
    Fail(kFetchFailed, "item");
  if (area.DataStore.IsNil()) Fail(kStoreMissing, " Escalier data ");
  if (escalier_.FetchItem(area.DataStore, n) == 0) Fail(kFetchFailed, "data");
  if (!area.DerivedStore.IsNil() && escalier_.FetchItem(area.DerivedStore, n) == 0)
    Fail(kFetchFailed, "variable");
}

void WorkAreaAccess::SelectReplication(uint16_t i) {
  const records::WorkArea& area = definition_.Get();
  if (i == 0 || i > area.BootstrapCount || area.BootstrapStore.IsNil()) return;
  if (escalier_.FetchItem(area.BootstrapStore, i) == 0) Fail(kFetchFailed, "boot");
}

void WorkAreaAccess::SelectVariable(uint16_t entry) {
  records::WorkArea& area = definition_.Get();
  if (!IsDescriptorEntry(entry)) return;
  const bool derived = entry > records::kDerivedBase;
  platform::FarPtr store = derived ? area.VariableStore : area.RelationStore;
  if (store.IsNil()) Fail(kStoreMissing, derived ? " escalier variables " : " escalier relation ");
  // The window is shared: the store that held it last writes its slot back
  // and forgets it before the other one fills the window.
  if (area.DescriptorIsDerived != derived) {
    const platform::FarPtr other = derived ? area.RelationStore : area.VariableStore;
    escalier_.FetchItem(other, 0);
    // Changed only after the other store has let go of the window; the next call reads it to learn
    // whose slot the window holds.
    area.DescriptorIsDerived = derived;
  }
  const uint16_t item = derived ? static_cast<uint16_t>(entry - records::kDerivedBase) : entry;
  if (escalier_.FetchItem(store, item) == 0) Fail(kFetchFailed, derived ? "variable" : "relation");
}

// Finds a value in the windows by its number. The range of the number gives the kind, and the slot
// within the range times the item size, 4 for a REAL and 8 for a label, gives the offset: base
// number 3 and the second label are both at offset 8. The kind is returned even when the window is
// NIL, so a caller that writes has to test both.
WorkAreaAccess::Place WorkAreaAccess::PlaceOf(uint16_t value_number) {
  const records::WorkArea& area = definition_.Get();
  const auto at = [](platform::FarPtr window, uint32_t offset) {
    return window.IsNil() ? platform::kNil : window.Plus(static_cast<uint16_t>(offset));
  };
  if (value_number >= kReplicationFirst)
    return {Kind::kReplication, at(area.Coefficients, 4u * (value_number - kReplicationFirst))};
  if (value_number >= kLabelFirst && value_number < records::kReplicationBase) {
    const uint16_t slot = value_number - kLabelFirst;
    if (slot < area.LabelCount) return {Kind::kLabel, at(area.LabelValues, 8u * slot)};
  } else if (value_number >= kDerivedFirst && value_number <= records::kLabelBase) {
    const uint16_t slot = value_number - kDerivedFirst;
    if (slot < area.DerivedCount) return {Kind::kDerived, at(area.DerivedValues, 4u * slot)};
  } else if (value_number >= 1 && value_number < records::kDerivedBase) {
    // The data window holds the numeric variables and one spare REAL.
    if (value_number <= area.NumericCount + 1u)
      return {Kind::kBase, at(area.ObservationValues, 4u * (value_number - 1u))};
  }
  return {Kind::kNone, platform::kNil};
}

float WorkAreaAccess::RealAt(platform::FarPtr address) {
  if (address.IsNil()) return 0.0f;
  return std::bit_cast<float>(memory_.DoubleWord(address));
}

text::Token WorkAreaAccess::CellOf(uint16_t value_number) {
  const Place place = PlaceOf(value_number);
  if (place.kind == Kind::kLabel)
    return place.address.IsNil() ? text::Token{} : memory_.At<text::Token>(place.address);
  return records::NumberCell(RealAt(place.address));
}

float WorkAreaAccess::ValueOf(uint16_t value_number) {
  const Place place = PlaceOf(value_number);
  if (place.kind == Kind::kLabel) return records::RealOf(CellOf(value_number));
  return RealAt(place.address);
}

// Positions count from 1 and entries are 2-byte words, so position 3 is read at offset 4. Nothing
// is checked here, so callers must stay within an existing list.
uint16_t WorkAreaAccess::ListEntry(uint16_t position) const {
  return memory_.Word(
      definition_.Get().VariableList.Plus(static_cast<uint16_t>(2 * (position - 1))));
}

// Writes to the variable whose descriptor is in the window and to the observation now in the value
// windows, so both must have been selected before. A label variable or a NIL window brings a
// message and no change.
void WorkAreaAccess::StoreValue(float value) {
  const Place place = PlaceOf(definition_.Get().DescriptorWindow.number);
  if ((place.kind != Kind::kBase && place.kind != Kind::kDerived) || place.address.IsNil()) {
    show_message_(kNotAValueVariable, "");
    return;
  }
  memory_.SetDoubleWord(place.address, std::bit_cast<uint32_t>(value));
  // Derived values are computed from the others, never edited.
  if (place.kind == Kind::kBase) {
    edited_ = true;
    ++edits_;
  }
}

void WorkAreaAccess::StoreLabel(const text::Token& label) {
  const Place place = PlaceOf(definition_.Get().DescriptorWindow.number);
  if (place.kind != Kind::kLabel || place.address.IsNil()) {
    show_message_(kNotALabelVariable, records::TextOf(label));
    return;
  }
  memory_.At<text::Token>(place.address) = label;
  edited_ = true;
  ++edits_;
}

// Copies the value, because the windows move on to other observations before the keys are
// compared.
WorkAreaAccess::Key WorkAreaAccess::KeyOf(uint16_t value_number, bool label) {
  if (label) return {true, 0.0f, CellOf(value_number)};
  return {false, ValueOf(value_number), text::Token{}};
}

bool WorkAreaAccess::Below(const Key& a, const Key& b) {
  // Testing one kind is enough, since the keys of one sort come from one variable. Labels order by
  // byte value, so "B" comes before "a".
  if (a.label) return std::memcmp(a.cell.bytes, b.cell.bytes, sizeof a.cell.bytes) < 0;
  // A NaN goes after every number, so that the order is a strict weak one.
  if (std::isnan(a.real)) return false;
  return std::isnan(b.real) || a.real < b.real;
}

// Filters first and sorts what is left. Without use_all the candidates are the observations in the
// map now, so the choice can narrow but not widen: one dropped earlier returns only with use_all,
// which is read but not cleared here.
void WorkAreaAccess::SelectObservations() {
  records::WorkArea& area = definition_.Get();
  const auto map_at = [&](uint16_t position) {
    return area.ObservationMap.Plus(static_cast<uint16_t>(2 * position));
  };
  std::vector<uint16_t> candidates;
  if (area.use_all) {
    for (uint16_t n = 1; n <= area.ObservationCount; ++n) candidates.push_back(n);
  } else {
    const uint16_t used = std::min(area.UsedObservations, area.ObservationCount);
    for (uint16_t i = 0; i < used; ++i) candidates.push_back(memory_.Word(map_at(i)));
  }

  // A sort variable goes before X. With neither, the key number stays 0, nothing is sorted and the
  // candidates keep their order.
  const uint16_t key_entry = area.sort_variable != 0 ? area.sort_variable : area.DependentVariable;
  area.order_variable = key_entry;
  uint16_t key_number = 0;
  bool key_label = false;
  if (IsDescriptorEntry(key_entry)) {
    SelectVariable(key_entry);
    key_number = area.DescriptorWindow.number;
    key_label = area.DescriptorWindow.label != 0;
  }

  struct Range {
    uint16_t number;
    bool label;
    float low, high;
    records::LabelRange labels;
  };
  std::vector<Range> ranges;
  if (!area.VariableList.IsNil()) {
    const uint16_t shown = std::min(area.ListLength, area.VariableCount);
    for (uint16_t p = 0; p < shown; ++p) {
      const uint16_t entry = ListEntry(static_cast<uint16_t>(p + 1));
      if (!IsDescriptorEntry(entry)) continue;
      SelectVariable(entry);
      const records::VariableDescriptor& d = area.DescriptorWindow;
      if (!d.alternative_range || d.HiddenFlag) continue;
      if (d.label)
        ranges.push_back({d.number, true, 0.0f, 0.0f, records::LabelRangeOf(d)});
      else
        ranges.push_back({d.number, false, d.alternative_minimum, d.alternative_maximum, {}});
    }
  }

  struct Kept {
    Key key;
    uint16_t observation;
  };
  std::vector<Kept> kept;
  kept.reserve(candidates.size());
  for (const uint16_t n : candidates) {
    SelectObservation(n);
    // An observation has to be inside every range, bounds included. With no ranges all_of is true
    // and each candidate is kept.
    const bool inside = std::all_of(ranges.begin(), ranges.end(), [&](const Range& r) {
      if (r.label) {
        const text::Token cell = CellOf(r.number);
        return std::memcmp(cell.bytes, r.labels.low, 8) >= 0 &&
               std::memcmp(cell.bytes, r.labels.high, 8) <= 0;
      }
      const float value = ValueOf(r.number);
      return value >= r.low && value <= r.high;  // a NaN is outside every range
    });
    if (!inside) continue;
    kept.push_back({key_number == 0 ? Key{} : KeyOf(key_number, key_label), n});
  }
  // Equal keys keep their order.
  if (key_number != 0)
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Kept& a, const Kept& b) { return Below(a.key, b.key); });
  // The map can be overwritten now that the candidates have been read from it. Words past the new
  // count keep their old numbers, and UsedObservations marks where the valid ones end.
  for (uint16_t i = 0; i < kept.size(); ++i) memory_.SetWord(map_at(i), kept[i].observation);
  area.UsedObservations = static_cast<uint16_t>(kept.size());
}

// Carries out the commands typed into the name cells, where cell 0 is the row at the scroll
// offset. A rejected command returns false with its cell marked and the list and descriptors
// untouched; on success all the cells are cleared.
bool WorkAreaAccess::LineCommands(std::span<std::string> cells) {
  records::WorkArea& area = definition_.Get();
  // The whole list is read, not just the part in use: the entries past ListLength are variables
  // taken off it, which S can bring back.
  std::vector<uint16_t> list(area.VariableList.IsNil() ? 0 : area.VariableCount);
  for (uint16_t p = 0; p < list.size(); ++p) list[p] = ListEntry(static_cast<uint16_t>(p + 1));
  uint16_t length = std::min<uint16_t>(area.ListLength, static_cast<uint16_t>(list.size()));

  // The commands as blocks of list positions (from 0), checked in full
  // before anything is carried out.
  struct Action {
    Op op;
    size_t first, last;  // positions; a single row for kTop and kShow
  };
  std::vector<Action> actions;
  std::optional<Action> target;  // kAfter or kBefore
  std::optional<size_t> move;    // index of the move in actions
  constexpr size_t kNoBlock = static_cast<size_t>(-1);
  size_t open_row = kNoBlock;  // the row of an open DD or MM
  Command open{};
  size_t covered_until = 0;  // positions below this one belong to a counted block
  const auto reject = [&](size_t row) {
    cells[row] = kUnknownCommand;
    return false;
  };
  for (size_t row = 0; row < cells.size(); ++row) {
    const std::optional<Command> command = ParseCommand(cells[row]);
    if (!command) return reject(row);
    if (command->op == Op::kNothing) continue;
    const size_t position = area.variable_scroll_offset + row;
    if (position >= length) return reject(row);
    if (open_row != kNoBlock) {
      // Inside an open block only its closing pair may stand.
      if (!command->block || command->op != open.op) return reject(row);
      actions.push_back({open.op, area.variable_scroll_offset + open_row, position});
      if (open.op == Op::kMove) move = actions.size() - 1;
      open_row = kNoBlock;
      continue;
    }
    // After 3D at position 4 covered_until is 7, so any command at 5 or 6 is rejected.
    if (position < covered_until) return reject(row);
    // A move after position p puts its variables at p + 1.
    const size_t lands = command->op == Op::kAfter ? position + 1 : position;
    const bool fixing = command->op == Op::kDelete || command->op == Op::kMove ||
                        command->op == Op::kAfter || command->op == Op::kBefore;
    // The first fixed_positions_ places stay as they are. With 2 of them, A at position 1 lands on
    // 2 and passes, while B, D or M there is rejected.
    if (fixing && lands < fixed_positions_) return reject(row);
    switch (command->op) {
      case Op::kDelete:
      case Op::kMove:
        if (command->op == Op::kMove && move) return reject(row);
        if (command->block) {
          open_row = row;
          open = *command;
          break;
        }
        // A count that reaches past the end is cut: 9M at position 6 of a list of 8 covers 6 and
        // 7.
        covered_until = std::min<size_t>(position + command->count, length);
        actions.push_back({command->op, position, covered_until - 1});
        if (command->op == Op::kMove) move = actions.size() - 1;
        break;
      case Op::kAfter:
      case Op::kBefore:
        if (target) return reject(row);
        target = Action{command->op, position, position};
        break;
      default:
        actions.push_back({command->op, position, position});
        break;
    }
  }
  if (open_row != kNoBlock) return reject(open_row);
  // A move and its A or B need each other; the one that stands alone is marked, its position
  // turned back into a row.
  if (move.has_value() != target.has_value()) {
    const size_t position = move ? actions[*move].first : target->first;
    return reject(position - area.variable_scroll_offset);
  }
  if (move && target->first >= actions[*move].first && target->first <= actions[*move].last)
    return reject(target->first - area.variable_scroll_offset);

  // Positions move as commands are carried out, so each acts on the list
  // entries its rows showed.
  struct Entries {
    Op op;
    std::vector<uint16_t> entries;
  };
  std::vector<Entries> work;
  for (const Action& a : actions)
    work.push_back(
        {a.op, std::vector<uint16_t>(list.begin() + static_cast<std::ptrdiff_t>(a.first),
                                     list.begin() + static_cast<std::ptrdiff_t>(a.last) + 1)});
  const uint16_t target_entry = target ? list[target->first] : 0;
  const auto position_of = [&](uint16_t entry) {
    return static_cast<size_t>(std::find(list.begin(), list.begin() + length, entry) -
                               list.begin());
  };
  records::VariableDescriptor& descriptor = area.DescriptorWindow;
  for (const Entries& w : work) {
    bool all_shown = false;
    switch (w.op) {
      case Op::kTop:
        // The position is looked up at this moment: if earlier commands took two variables off the
        // list above it, T typed at position 3 sets the offset to 1.
        area.variable_scroll_offset = static_cast<uint16_t>(position_of(w.entries[0]));
        break;
      case Op::kShow:
        SelectVariable(w.entries[0]);
        // On a hidden variable S shows it again. On a visible one it brings back the full list,
        // with the hidden flags of the returning variables left as they are.
        if (descriptor.HiddenFlag) {
          descriptor.HiddenFlag = 0;
        } else {
          length = static_cast<uint16_t>(list.size());
          all_shown = true;
        }
        break;
      case Op::kDelete:
        for (const uint16_t entry : w.entries) {
          SelectVariable(entry);
          // Deleting takes two steps: the first D hides the variable, and a D on one already
          // hidden takes it off the list.
          if (!descriptor.HiddenFlag) {
            descriptor.HiddenFlag = 1;
            continue;
          }
          const auto at = list.begin() + static_cast<std::ptrdiff_t>(position_of(entry));
          // Rotates the entry to the end of the part in use before the length is cut: taking b off
          // a b c d gives a c d b with length 3, so no entry is lost from the list.
          std::rotate(at, at + 1, list.begin() + length);
          --length;
        }
        break;
      case Op::kMove: {
        const auto first = list.begin() + static_cast<std::ptrdiff_t>(position_of(w.entries[0]));
        const auto last = first + static_cast<std::ptrdiff_t>(w.entries.size());
        auto to = list.begin() + static_cast<std::ptrdiff_t>(position_of(target_entry));
        if (target->op == Op::kAfter) ++to;
        // The block moves by rotation in either direction. Moving b c after d in a b c d e puts
        // `to` at e, and the second form gives a d b c e; moving d before b uses the first form
        // and gives the same order.
        if (to <= first) {
          std::rotate(to, first, last);
        } else {
          std::rotate(first, last, to);
        }
        break;
      }
      default:
        break;
    }
    // Once the full list is back, commands from later rows are not carried out, and their cells
    // are cleared with the rest.
    if (all_shown) break;
  }
  // The entries past `length` are written too, since a later S reads them from here. Without a
  // list the loop has nothing to write.
  for (uint16_t p = 0; p < list.size(); ++p)
    memory_.SetWord(area.VariableList.Plus(static_cast<uint16_t>(2 * p)), list[p]);
  area.ListLength = length;
  for (std::string& cell : cells) cell.clear();
  return true;
}

}  // namespace qv::workarea
