// ChartPreparation: DrawChart turns the work area's chart settings into the
// chart library's records and has the library show the chart. It prepares
// the records, puts in the title and the chart type, takes the chart format
// file the work area names (or the default format), builds the points with
// one of four builders and shows them; the records are released whatever
// happens after they were prepared.
//
// The builders:
//   frequency   class counts of the X variable (or of a column of the
//               regression's replications), over the histogram's bounds or
//               over classes from the library's scale, and the class above
//               the last bound;
//   category    counts of the distinct labels of a label X variable, in
//               order of first appearance;
//   series      the selected variables against the observation order or
//               against the X variable's values (or positions with its
//               labels);
//   grouped     Y against X, a series for each class of the grouping
//               variables, observations in no class left out;
//   fit         (the regression program) "estimate" against the dependent
//               variable as markers, with the line of equality.
// A chart whose work-area title is empty or still the identification line
// is titled from its roles ("UNITS by MONTH", "PRICE against UNITS by
// SHOP", "Coefficient of PRICE, 200 replications").
// The points live in heap arrays that the records hand to the library, which
// frees them with the records (interfaces/chart_library.h): each array is
// allocated at exactly the size the library frees. Points that pass 64 KB
// in an array go into one extended-memory block (the records' points
// block), so that every chart of a data set's 32,767 observations is drawn;
// a heap or an extended memory without room abandons the chart with
// message 29.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "charteditor/panels.h"
#include "interfaces/chart_library.h"
#include "modules/ansm.h"
#include "modules/chart_libraries.h"
#include "runtime/console.h"
#include "runtime/storage_selector.h"
#include "storage/xmanager.h"
#include "text/conver_token.h"
#include "workarea/chart_definition.h"
#include "workarea/qv_definition.h"
#include "workarea/work_area_access.h"

namespace qv::charteditor {

inline constexpr uint16_t kNothingToChart = 26;
inline constexpr uint16_t kNoObservationInUse = 27;
inline constexpr uint16_t kNoChartMemory = 29;
inline constexpr uint16_t kNoChartRecord = 74;
inline constexpr uint16_t kFormatNotLoaded = 76;
inline constexpr uint16_t kScatterNeedsNumericX = 94;
// The window style of the grouped scatter's message 26.
inline constexpr uint16_t kScatterMessageStyle = 20;

// A chart as a builder makes it from the work area, before it goes into the
// chart records.
struct ChartContent {
  std::vector<float> x, y;       // y: series after series (grouped: with the points)
  std::vector<uint16_t> counts;  // grouped scatter: points of each series
  uint16_t series = 1;
  uint16_t kind = interfaces::kSeriesChart;
  bool grouped = false;
  bool frequency = false;  // bars over class bounds
  uint16_t classes2 = 0;   // grouping variable 2's classes, 0 when unused
  uint16_t series_per_class2 = 1;
  uint16_t groupings = 0;  // kTwoGroupings with two grouping variables
  std::string series_names, class_names;
  bool x_labels = false;  // the x axis shows `labels` (category labels)
  std::string labels;
  std::string x_title, y_title;  // given to the axes under an empty format name
  std::string title;             // from the roles, when the work area has none
  bool markers = false;          // drawn as markers whatever the chart type
  bool equality_line = false;    // with the line y = x
};

// A builder's allocation failure or refusal: the chart is abandoned with
// the message.
struct ChartAbandoned {
  uint16_t message;
};

class ChartPreparation {
 public:
  ChartPreparation(platform::Memory& memory, runtime::Console& console,
                   runtime::StorageSelector& storage, storage::XManager& xmanager,
                   text::ConverToken& conver_token, modules::ANSM& ansm,
                   modules::ChartLibraries& chart, workarea::ChartDefinition& chart_definition,
                   workarea::QvDefinition& definition, workarea::WorkAreaAccess& access,
                   Panels& panels);

  // `ChartMode`: the mode byte the next chart's record gets.
  void SetChartMode(uint8_t mode) { chart_mode_ = mode; }

  // 0: the chart of the work area's settings. Above 0: the frequency chart
  // of the replications' column kind mod 256 (the regression program passes
  // 768 + column).
  void DrawChart(uint16_t kind);
  // The regression's fit: the chart variable ("estimate") against the
  // dependent (X) variable over the observations in use.
  void DrawFit();

  // The class labels of grouping variable g (0 or 1): the label classes'
  // texts, or "<" and each upper bound (7 characters, 2 decimals), then the
  // last bound and "<" for the class above it; "||" between.
  std::string ClassLabels(uint16_t g);

  // The chart of the settings (kind as for DrawChart) as its builder makes
  // it; nothing, after its message, when there is nothing to show. The
  // chart records must be prepared: a frequency chart without histogram
  // bounds takes its classes from the library's scale of the format's x
  // axis. Throws ChartAbandoned.
  std::optional<ChartContent> BuildContent(uint16_t kind);

 private:
  struct Variable {
    uint16_t entry = 0;   // list entry
    uint16_t number = 0;  // value number
    bool label = false;
    bool selected = false;
    std::string name;
  };

  using Content = std::optional<ChartContent>;
  // Prepares the records, builds the content with `build`, shows the chart
  // and releases the records.
  void Show(const std::function<Content()>& build);
  // The format of the work area's chart format name; false without a
  // ChartFormat.
  bool TakeFormat();
  Content Fit();
  Content FrequencyOfReplications(uint16_t kind);
  Content FrequencyOfX(const Variable& x);
  Content Frequency(const Variable& variable, const std::vector<float>& ascending);
  // Upper class bounds from the library's scale of the x axis.
  std::vector<float> ScaleBounds(float smallest, float largest);
  Content Category(const Variable& x);
  Content Series(const Variable& x, const std::vector<Variable>& selected);
  Content GroupedScatter(const Variable& x);

  // Classes of grouping variable g (0, 1) or of the histogram (2): their
  // number (0 without an array), a REAL bound, a label token.
  uint16_t ClassCount(uint16_t g);
  float Bound(uint16_t g, uint16_t j);
  text::Token ClassToken(uint16_t g, uint16_t j);

  Variable Describe(uint16_t entry);
  // The numeric selected variables of the shown list, in list order.
  std::vector<Variable> SelectedVariables();
  // ObservationMap's first UsedObservations entries.
  std::vector<uint16_t> ObservationsInUse();

  // Records.
  platform::FarPtr Settings() const;
  interfaces::ChartRecord& Record();
  interfaces::ChartFormat& Format();
  // The chart settings record's ChartFormat field.
  platform::FarPtr FormatField();
  platform::FarPtr RecordField(size_t offset);
  platform::FarPtr AxisField(bool x_axis, size_t offset);
  // Axis titles only when the chart format name is empty.
  void SetAxisTitle(bool x_axis, const std::string& title);
  // The content into the records.
  void Fill(const ChartContent& content);
  // The points into heap arrays of the record, or into its points block.
  void Attach(const ChartContent& content);
  void AttachBlock(const ChartContent& content);
  template <class T>
  platform::FarPtr HeapArray(const std::vector<T>& values);
  void Release();

  platform::Memory& memory_;
  runtime::Console& console_;
  runtime::StorageSelector& storage_;
  storage::XManager& xmanager_;
  text::ConverToken& conver_token_;
  modules::ANSM& ansm_;
  modules::ChartLibraries& chart_;
  workarea::ChartDefinition& chart_definition_;
  workarea::QvDefinition& definition_;
  workarea::WorkAreaAccess& access_;
  Panels& panels_;
  uint8_t chart_mode_ = 0;
  bool titles_ = false;  // the chart format name is empty: the builders give axis titles
};

}  // namespace qv::charteditor
