// DataTableEditor: the grid of the data table (panel 3) whose values and
// names can be typed over. Grid line 0 holds the names of the visible
// variables (VariableList from the variable scroll offset), and grid line
// g the values of the g-th visible observation (ObservationMap from the
// observation scroll offset). Plainly the variables run across and the
// observations down; transposed, the reverse, and the scroll keys move
// along what runs down. A name typed over is a line command; a value typed
// over is stored in the observation when it reads as one value of the
// variable's kind, else the cell shows "?quoi?" (numbers) or "?????"
// (labels). Cells past the data and the cells of derived variables (the
// transform table computes them) are protected. After an edit the
// variable's mean, minimum and maximum and the derived variables are
// computed again.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "charteditor/csv_table_output.h"
#include "charteditor/data_set_output.h"
#include "charteditor/panels.h"
#include "charteditor/table_screen.h"
#include "charteditor/variable_transforms.h"
#include "modules/ansm.h"
#include "platform/machine/memory.h"
#include "runtime/termination.h"
#include "text/conver_token.h"
#include "workarea/qv_definition.h"
#include "workarea/work_area_access.h"

namespace qv::charteditor {

inline constexpr std::string_view kNotANumber = "?quoi?";
inline constexpr std::string_view kNotALabel = "?????";
inline constexpr uint16_t kCellTextRoom = 12;  // 11 characters

// Draws a chart of the kind the exit code asks for (5 or 15), as the main
// screen does.
using ChartProcedure = std::function<void(uint16_t exit_code)>;

class DataEditor final : public TableScreen {
 public:
  DataEditor(platform::Memory& memory, modules::ANSM& ansm, Panels& panels,
             text::ConverToken& conver, runtime::Termination& termination,
             workarea::QvDefinition& definition, workarea::WorkAreaAccess& access,
             VariableTransforms& transforms, DataSetOutput& output, CsvTableOutput& table_output,
             ChartProcedure draw_chart);

  // Edits until the user leaves (exit 3); exits 13 and 23 end the program.
  void DataTableEditor() { Run(); }

 private:
  void PreparePanel() override;
  void FillGrid() override;
  void TakeValues(std::span<const TypedValue> values) override;
  bool TakesCommand(uint16_t column) const override { return EntryAt(column) != 0; }
  bool LineCommands(std::span<std::string> cells) override;
  void Save() override;
  void WriteCsv() override;
  void Chart(uint16_t exit) override;
  void Quit() override;
  Next Command(uint16_t exit) override;

  void StoreTyped(Cell cell, const std::string& text);
  // The variable's mean, minimum and maximum over every observation.
  void UpdateStatistics(uint16_t entry);
  // TRUE when the view moved.
  bool Scroll(bool forward);
  void SortByCursor();

  uint16_t VisibleVariables() const;
  uint16_t VisibleObservations() const;
  // The list entry of a visible column, 0 past the list.
  uint16_t EntryAt(uint16_t column) const;
  // The observation of a grid line from 1, 0 past the observations in use.
  uint16_t ObservationAt(uint16_t line) const;
  std::string ValueText(uint16_t value_number, bool label);
  void Select(uint16_t observation, uint16_t entry);

  platform::Memory& memory_;
  text::ConverToken& conver_;
  runtime::Termination& termination_;
  workarea::WorkAreaAccess& access_;
  VariableTransforms& transforms_;
  DataSetOutput& output_;
  CsvTableOutput& table_output_;
  ChartProcedure draw_chart_;
  // The cells that show why a typed value was not taken, kept over a fill
  // of the grid until the next edit or a move of the view.
  std::vector<std::pair<uint16_t, std::string>> marks_;
  // What the stores hold now, so that nothing is fetched again.
  uint16_t selected_observation_ = 0;
  uint16_t selected_entry_ = 0;
};

}  // namespace qv::charteditor
