/*
 * Carries data both ways between the main screen's fields and the work area. Fill shows the stored
 * state and lays the marks of refused entries over it; TakeChangedFields walks the edited fields,
 * stores each through TakeField, then takes the postponed grouping cells, runs the line commands
 * and selects the observations once at the end. Much of this works on DescriptorWindow, which
 * describes the variable selected last, so SelectVariable must come before any step that reads or
 * changes a variable.
 */
#include "charteditor/main_screen_fields.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "charteditor/panels.h"
#include "interfaces/key_codes.h"
#include "records/record_text.h"
#include "records/work_area.h"
#include "runtime/ascii_case.h"

namespace qv::charteditor {
namespace {

constexpr uint16_t kProtect = 0, kInput = 1, kReplaced = 2;
// The modes of a grid line's cells, as the panel defines them.
constexpr std::array<uint16_t, kMainColumnCount> kCellModes = {kReplaced, kProtect,  kProtect,
                                                               kProtect,  kReplaced, kInput};
constexpr uint16_t kFieldRoom = 256;
constexpr uint16_t kFormatNameLength = 8;
// An index into class_arrays and class_counts: 0 and 1 belong to the two grouping variables, 2 to
// the histogram.
constexpr uint16_t kHistogramClasses = 2;
constexpr uint16_t kLastChartType = records::kHistogram;

constexpr uint16_t kNameHelp = 22, kRoleHelp = 21, kCellHelp = 16, kTitleHelp = 18;
constexpr uint16_t kClassHelp = 36, kFormatHelp = 19;
constexpr uint16_t kColumnHelpStyle = 4, kPlainHelpStyle = 3, kFieldHelpStyle = 19;
constexpr uint16_t kOptionMenuRow = 3, kOptionMenuColumn = 25;
constexpr uint16_t kYMoved = 210;
constexpr uint16_t kChartTypeMenuRow = 18, kChartTypeMenuColumn = 20;

std::string Trimmed(std::string_view text) {
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return "";
  return std::string(text.substr(start, text.find_last_not_of(' ') + 1 - start));
}

// The line command in a name cell's text: a command typed at the start of
// the name, inserted before it or typed over its first characters, is the
// command alone; the name itself is none; any other text is taken whole.
std::string LineCommandOf(std::string_view text, std::string_view name) {
  const std::string typed = Trimmed(text);
  // Inserted before the name: with the name SALES, XSALES is longer and ends in the name, which
  // leaves X.
  if (typed.size() > name.size() && typed.ends_with(name))
    return typed.substr(0, typed.size() - name.size());
  // Typed over the name: XALES is as long as SALES and agrees with it from position 1, so the
  // command is X. The unchanged name agrees from position 0 and gives an empty command.
  if (typed.size() == name.size())
    for (size_t k = 0; k < name.size(); ++k)
      if (typed.substr(k) == name.substr(k)) return typed.substr(0, k);
  return typed;
}

}  // namespace

// Escape and Enter only close the help window and come back as 0; another key is returned so that
// the caller can still act on it.
uint8_t HandedOnKey(uint8_t closing_key) {
  namespace keys = qv::interfaces;
  return closing_key == keys::kEscapeCode || closing_key == keys::kEnterCode ? 0 : closing_key;
}

MainScreenFields::MainScreenFields(platform::Memory& memory, modules::ANSM& ansm,
                                   text::ConverToken& conver, workarea::QvDefinition& definition,
                                   workarea::WorkAreaAccess& access, workarea::VariableRoles& roles,
                                   ClassParser& class_parser, TableFill& table_fill,
                                   MainScreenRules rules)
    : memory_(memory),
      ansm_(ansm),
      conver_(conver),
      definition_(definition),
      access_(access),
      roles_(roles),
      class_parser_(class_parser),
      table_fill_(table_fill),
      rules_(std::move(rules)) {}

// Fields are numbered from 1, line after line, while lines count from 0 and columns from 1. With 6
// fields per line, field 15 is on line (15 - 1) / 6 = 2, in column 15 - 12 = 3.
MainScreenFields::Cell MainScreenFields::CellOf(uint16_t field) const {
  const uint16_t per_line = definition_.Get().fields_per_line;
  const uint16_t line = static_cast<uint16_t>((field - 1) / per_line);
  return {line, static_cast<uint16_t>(field - line * per_line)};
}

uint16_t MainScreenFields::ShownLines() const {
  const records::WorkArea& area = definition_.Get();
  return area.grid_lines > 0 ? static_cast<uint16_t>(area.grid_lines - 1) : 0;
}

uint16_t MainScreenFields::EntryOnLine(uint16_t line) const {
  const records::WorkArea& area = definition_.Get();
  const uint32_t position = area.variable_scroll_offset + line - 1u;
  if (line == 0 || area.VariableList.IsNil() || position >= area.ListLength) return 0;
  return access_.ListEntry(static_cast<uint16_t>(position + 1));
}

void MainScreenFields::Start() {
  commands_.assign(ShownLines(), std::string());
  commands_typed_ = false;
  marks_.clear();
}

void MainScreenFields::Fill() {
  table_fill_.FillMainScreen();
  ansm_.SetFieldText(kClassField, table_fill_.ClassText(ChartTypeClasses()));
  const uint16_t per_line = definition_.Get().fields_per_line;
  for (uint16_t line = 1; line <= ShownLines(); ++line) {
    const bool shown = EntryOnLine(line) != 0;
    for (uint16_t k = 0; k < per_line && k < kCellModes.size(); ++k)
      ansm_.SetFieldMode(static_cast<uint16_t>(line * per_line + k + 1),
                         shown ? kCellModes[k] : kProtect);
  }
  // Marks go last, over the values just filled in; otherwise the reason for a refusal would vanish
  // with the first refill.
  for (const auto& [field, text] : marks_) ansm_.SetFieldText(field, text);
}

// The text is shown now and remembered for later fills. If a field is marked twice in one edit,
// the later text wins, since Fill applies the marks in order.
void MainScreenFields::Mark(uint16_t field, std::string text) {
  ansm_.SetFieldText(field, text);
  marks_.emplace_back(field, std::move(text));
}

void MainScreenFields::TakeChangedFields(uint16_t first_changed) {
  records::WorkArea& area = definition_.Get();
  // Both flags gather, over the whole edit, whether the observations must be selected again, so
  // one selection at the end serves all the fields.
  area.reorder = 0;
  area.use_all = 0;
  marks_.clear();
  notice_.clear();
  if (commands_.size() != ShownLines()) commands_.assign(ShownLines(), std::string());
  for (uint16_t field = first_changed; field != 0;) {
    // ChangedField returns this field's text and moves `field` on to the next changed one, 0 after
    // the last, so the number is saved before the call.
    const uint16_t number = field;
    TakeField(number, ansm_.ChangedField(field, kFieldRoom));
  }
  // Grouping roles last, each with the classes typed on its row: whether
  // they are refused depends on the Y roles typed in the same edit,
  // whatever their rows.
  std::vector<DeferredCell> grouping;
  // The swap leaves the member empty for the next edit.
  grouping.swap(grouping_cells_);
  for (const DeferredCell& cell : grouping) {
    // The fields taken since this cell was put off have moved the descriptor window, so its
    // variable is selected again.
    access_.SelectVariable(cell.entry);
    if (cell.role)
      TakeRole(cell.field, cell.line, cell.entry, cell.text[0]);
    else
      TakeColumnSix(cell.field, cell.entry, cell.text);
  }
  // This comes before the selection below because a line command carried out sets use_all.
  if (commands_typed_) RunLineCommands();
  if (area.reorder != 0 || area.use_all != 0) access_.SelectObservations();
}

void MainScreenFields::TakeField(uint16_t field, const std::string& text) {
  // The program's own rule sees every field first, and a field it takes goes no further.
  if (rules_.take_field && rules_.take_field(field, text)) return;
  switch (field) {
    case kTitleField:
      TakeTitle(text);
      return;
    case kClassField:
      TakeChartClasses(text);
      return;
    case kChartTypeField:
      TakeChartType(text);
      return;
    case kFormatField:
      records::SetFieldText(definition_.Get().chart_format_name,
                            Trimmed(text).substr(0, kFormatNameLength));
      return;
    case kOptionField:
      TakeOption(text);
      return;
    default:
      if (field < kFormatLabelField) TakeCell(field, text);
  }
}

void MainScreenFields::TakeTitle(const std::string& text) {
  // The title keeps its terminating NUL.
  records::SetFieldText(definition_.Get().TitleText,
                        std::string_view(text).substr(0, records::kTitleLength - 1));
}

// The class field edits a different set of classes for each chart type. The result is the index
// TakeClasses uses, and Fill shows the same set, so the field's text follows a change of type.
uint16_t MainScreenFields::ChartTypeClasses() const {
  const uint16_t type = definition_.Get().ChartType;
  return type == records::kHistogram ? kHistogramClasses : type == records::kMarkerChart ? 1 : 0;
}

void MainScreenFields::TakeChartClasses(const std::string& text) {
  TakeClasses(kClassField, ChartTypeClasses(), text);
}

std::optional<uint16_t> MainScreenFields::ChartTypeOf(std::string_view text) {
  std::array<int16_t, 1> number{};
  // A number is tried before a letter, and one outside 0 to kLastChartType is refused outright.
  if (conver_.ScanIntegers(text, number) == 1) {
    if (number[0] < 0 || number[0] > kLastChartType) return std::nullopt;
    return static_cast<uint16_t>(number[0]);
  }
  const std::string trimmed = Trimmed(text);
  if (trimmed.empty()) return std::nullopt;
  switch (runtime::AsciiUpper(trimmed[0])) {
    case 'L':
      return records::kLineChart;
    case 'M':
      return records::kMarkerChart;
    case 'H':
      return records::kHistogram;
    default:
      return std::nullopt;
  }
}

void MainScreenFields::TakeChartType(const std::string& text) {
  const std::optional<uint16_t> type = ChartTypeOf(text);
  // A refused entry leaves ChartType as it was; only the field shows the refusal.
  if (!type) {
    Mark(kChartTypeField, std::string(kNoChartType));
    return;
  }
  definition_.Get().ChartType = *type;
  // A digit or a single letter is enough to type, so the field is rewritten with the type's name.
  ansm_.SetFieldText(kChartTypeField, ChartTypeName(*type));
}

void MainScreenFields::SetOption(bool on) {
  definition_.Get().option_flag = on ? 1 : 0;
  // Not a refusal here: Mark is used so that the wording stays on the screen through later fills.
  Mark(kOptionField, ansm_.MessageText(on ? kOptionOn : kOptionOff, ""));
}

void MainScreenFields::TakeOption(const std::string& text) {
  const std::string trimmed = Trimmed(text);
  // A first letter S in either case turns the option on; an empty field or any other text turns it
  // off, so no entry is refused.
  SetOption(!trimmed.empty() && runtime::AsciiUpper(trimmed[0]) == 'S');
}

void MainScreenFields::TakeCell(uint16_t field, const std::string& text) {
  const Cell cell = CellOf(field);
  // Grid lines past the list have no variable (their cells are protected).
  const uint16_t entry = EntryOnLine(cell.line);
  if (entry == 0) return;
  access_.SelectVariable(entry);
  switch (cell.column) {
    case kNameColumn: {
      commands_[cell.line - 1] =
          LineCommandOf(text, records::FieldText(definition_.Get().DescriptorWindow.name));
      commands_typed_ = true;
      return;
    }
    case kRoleColumn: {
      const std::string trimmed = Trimmed(text);
      const char letter = trimmed.empty() ? ' ' : trimmed[0];
      const char role = runtime::AsciiUpper(letter);
      // L and M wait until the other fields are taken. The letter is kept in the case it was typed
      // in, as roles_.Take receives it that way for the other roles too. A blanked cell goes on as
      // a space.
      if (role == 'L' || role == 'M')
        grouping_cells_.push_back({field, cell.line, entry, std::string(1, letter), true});
      else
        TakeRole(field, cell.line, entry, letter);
      return;
    }
    case kClassColumn:
      // TakeColumnSix chooses between classes and a range by the roles in force, so text beside a
      // role still waiting must wait behind it; taken now, it could be read as a range.
      if (std::any_of(grouping_cells_.begin(), grouping_cells_.end(),
                      [&](const DeferredCell& c) { return c.line == cell.line; }))
        grouping_cells_.push_back({field, cell.line, entry, text, false});
      else
        TakeColumnSix(field, entry, text);
      return;
    default:
      return;
  }
}

void MainScreenFields::TakeRole(uint16_t field, uint16_t line, uint16_t entry, char letter) {
  const records::WorkArea& area = definition_.Get();
  // The program's own refusals first.
  const char role = runtime::AsciiUpper(letter);
  const auto position = static_cast<uint16_t>(area.variable_scroll_offset + line);
  // A rule that is not set refuses nothing. A refusal returns before roles_.Take, so the roles
  // stay as they were.
  if ((role == 'W' && rules_.refuse_w && rules_.refuse_w()) ||
      (role == 'Y' && rules_.refuse_y && rules_.refuse_y(position, entry))) {
    Mark(field, std::string(kRoleRefused));
    return;
  }
  const workarea::RoleOutcome outcome = roles_.Take(entry, line, letter);
  if (outcome.one_y_only) ansm_.MessageWindow(kGroupedSelectionMessage, "", kGroupedSelectionStyle);
  if (outcome.refusal == workarea::RoleRefusal::kRefused)
    Mark(field, std::string(kRoleRefused));
  else if (outcome.refusal == workarea::RoleRefusal::kNotTaken)
    Mark(field, std::string(kRoleNotTaken));
  // Kept for the user until the next edit clears it; if several Y roles move in one edit, the last
  // notice stands.
  if (!outcome.y_taken_from.empty()) notice_ = ansm_.MessageText(kYMoved, outcome.y_taken_from);
}

void MainScreenFields::TakeColumnSix(uint16_t field, uint16_t entry, const std::string& text) {
  const records::WorkArea& area = definition_.Get();
  const records::VariableDescriptor& d = area.DescriptorWindow;
  // Expects `entry` to be selected already. While a range is in force the column edits that range,
  // even for a grouping or dependent variable; emptying the cell removes it, and the column then
  // takes classes again. An unused grouping slot holds 0 and cannot match, because entry 0 never
  // gets this far.
  if (d.alternative_range == 0) {
    for (uint16_t which = 0; which < 2; ++which)
      if (area.grouping_variables[which] == entry) {
        TakeClasses(field, which, text);
        return;
      }
    if (area.DependentVariable == entry) {
      TakeClasses(field, kHistogramClasses, text);
      return;
    }
  }
  TakeRange(field, text);
}

void MainScreenFields::TakeRange(uint16_t field, const std::string& text) {
  records::WorkArea& area = definition_.Get();
  records::VariableDescriptor& d = area.DescriptorWindow;
  // Every change of a range selects among all observations again: a range
  // made wider must bring back what a narrower one left out.
  area.use_all = 1;
  if (Trimmed(text).empty()) {
    d.alternative_range = 0;
    return;
  }
  if (d.label != 0) {
    std::array<text::Token, 2> tokens{};
    // Without two words the old range is dropped as well, not kept behind the refusal text.
    if (conver_.ScanTokens(text, tokens) != 2) {
      d.alternative_range = 0;
      Mark(field, std::string(kNoClasses));
      return;
    }
    // The bounds may be typed in either order. Labels are compared byte by byte, so "B A" is
    // stored as A to B.
    if (std::memcmp(tokens[0].bytes, tokens[1].bytes, sizeof tokens[0].bytes) > 0)
      std::swap(tokens[0], tokens[1]);
    records::LabelRange range{};
    std::memcpy(range.low, tokens[0].bytes, sizeof range.low);
    std::memcpy(range.high, tokens[1].bytes, sizeof range.high);
    records::SetLabelRange(d, range);
  } else {
    std::array<float, 2> values{};
    if (conver_.ScanReals(text, values) != 2) {
      d.alternative_range = 0;
      Mark(field, std::string(kNoClasses));
      return;
    }
    // "30 10" is stored as 10 to 30.
    if (values[0] > values[1]) std::swap(values[0], values[1]);
    d.alternative_minimum = values[0];
    d.alternative_maximum = values[1];
  }
  // Reached only when both bounds have been stored.
  d.alternative_range = 1;
}

void MainScreenFields::TakeClasses(uint16_t field, uint16_t which, const std::string& text) {
  records::WorkArea& area = definition_.Get();
  // The kind the classes must have: a grouping variable's own; histogram
  // classes are upper bounds.
  std::optional<ClassKind> expected = ClassKind::kBounds;
  // For a grouping slot with no variable the kind stays empty, so the parser is given no
  // expectation. Selecting the grouping variable moves the descriptor window, so a caller cannot
  // count on its earlier selection afterwards.
  if (which < 2) {
    expected.reset();
    if (area.grouping_variables[which] != 0) {
      access_.SelectVariable(area.grouping_variables[which]);
      expected = area.DescriptorWindow.label != 0 ? ClassKind::kLabels : ClassKind::kBounds;
    }
  }
  // More words than classes: the parser keeps the first ones.
  std::array<text::Token, records::kMaxClasses + 1> words{};
  // The array has room for one word more than the classes allowed, so that a count above
  // kMaxClasses can show.
  const bool too_many = conver_.ScanTokens(std::string_view(text).substr(0, kClassTextRoom),
                                           words) > records::kMaxClasses;
  // The parser changes these copies, and they are stored back even after a failure, so that the
  // array, its count and its label flag stay in step. The label flag exists for the two grouping
  // variables only.
  platform::FarPtr classes = area.class_arrays[which];
  uint16_t count = area.class_counts[which];
  uint8_t labels = which < 2 ? area.label_classes[which] : 0;
  const bool failed = class_parser_.ParseClasses(text, classes, count, labels, expected);
  area.class_arrays[which] = classes;
  area.class_counts[which] = count;
  if (which < 2) area.label_classes[which] = labels;
  // Nothing read, some classes kept but not all, and an empty list each get their own text; a list
  // taken whole gets no mark.
  if (failed && count == 0)
    Mark(field, ansm_.MessageText(kClassesNotRead, ""));
  else if (failed || too_many)
    Mark(field, ansm_.MessageText(kClassesCut, ""));
  else if (count == 0)
    Mark(field, std::string(kNoClasses));
}

void MainScreenFields::RunLineCommands() {
  commands_typed_ = false;
  std::vector<std::string> cells;
  // Stops at the first line without a variable, so cells[k] always belongs to grid line k + 1.
  for (uint16_t line = 1; line <= ShownLines() && EntryOnLine(line) != 0; ++line)
    cells.push_back(commands_[line - 1]);
  const bool done = access_.LineCommands(cells);
  for (size_t k = 0; k < cells.size(); ++k) {
    // LineCommands can write into the cells, and when it refuses, what they then hold is shown on
    // the lines where a command was typed. The texts go into marks_ alone and appear with the next
    // Fill.
    if (!done && !commands_[k].empty())
      marks_.emplace_back(static_cast<uint16_t>((k + 1) * kMainColumnCount + kNameColumn),
                          cells[k]);
    // Cleared whether done or refused, so that a command cannot run a second time with a later
    // edit.
    commands_[k].clear();
  }
  // Hidden and shown again, variables take their ranges away or back.
  if (done) definition_.Get().use_all = 1;
}

// Returns whether the help key was pressed. On return `key` is 0 when the help used it up, or the
// key that closed the window when that one is still to be acted on.
bool MainScreenFields::Help(uint8_t& key) {
  if (key != qv::interfaces::kHelpCode) return false;
  key = 0;
  records::WorkArea& area = definition_.Get();
  const uint16_t field = ansm_.CurrentField();
  uint16_t choice = 0;
  switch (field) {
    case kOptionField: {
      const std::string items = ansm_.MessageText(kOptionMenuTitle, "") +
                                ansm_.MessageText(kOptionOff, "") + "|" +
                                ansm_.MessageText(kOptionOn, "");
      // The choice follows the order of the items, 0 for off and 1 for on. Leaving the menu
      // without a choice changes nothing.
      if (ansm_.Menu(choice, kOptionMenuRow, kOptionMenuColumn, items)) SetOption(choice != 0);
      return true;
    }
    case kTitleField:
      key = HandedOnKey(ansm_.MessageWindow(kTitleHelp, "", kPlainHelpStyle));
      return true;
    case kClassField:
      key = HandedOnKey(ansm_.MessageWindow(kClassHelp, "", kFieldHelpStyle));
      return true;
    case kFormatField:
      key = HandedOnKey(ansm_.MessageWindow(kFormatHelp, "", kFieldHelpStyle));
      return true;
    case kChartTypeField:
      if (ansm_.Menu(choice, kChartTypeMenuRow, kChartTypeMenuColumn,
                     ansm_.MessageText(kChartTypeMenu, "")) &&
          choice <= kLastChartType) {
        area.ChartType = choice;
        ansm_.SetFieldText(kChartTypeField, ChartTypeName(choice));
      }
      return true;
    default:
      break;
  }
  // Outside the fields that have help, the key is used up without a window.
  if (field == 0 || field >= kFormatLabelField) return true;
  // The last column gives 0 here, not its number as in CellOf: with 6 fields per line, field 12
  // leaves 0. That is enough, since only the name and role columns are told apart and the rest
  // share one help text.
  const uint16_t column = static_cast<uint16_t>(field % area.fields_per_line);
  const uint16_t help = column == kNameColumn   ? kNameHelp
                        : column == kRoleColumn ? kRoleHelp
                                                : kCellHelp;
  key = HandedOnKey(ansm_.MessageWindow(
      help, "",
      column == kNameColumn || column == kRoleColumn ? kColumnHelpStyle : kPlainHelpStyle));
  return true;
}

}  // namespace qv::charteditor
