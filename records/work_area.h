// The work area: one per run, created zero-filled by the start-up program in
// the root loader's heap, read and written by the chart editor and the
// regression program, freed by the termination program. It holds the stores
// of the data set, their windows, and the counts and settings that the
// programs hand to each other. Store pointers are NIL when a store is absent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine/far_ptr.h"
#include "records/transform_row.h"
#include "records/variable_descriptor.h"

namespace qv::records {

inline constexpr uint16_t kTitleLength = 80;
inline constexpr uint16_t kDisplayCodes = 16;
inline constexpr uint16_t kMaxClasses = 32;

enum ChartKind : uint16_t { kLineChart = 0, kMarkerChart = 1, kHistogram = 2 };

struct __attribute__((packed)) WorkArea {
  platform::FarPtr reserved;           // NIL
  platform::FarPtr LabelStore;         // escalier: "item"; NIL without label variables
  platform::FarPtr DataStore;          // escalier: "data"
  platform::FarPtr DerivedStore;       // escalier: "variable"
  platform::FarPtr RegressionColumns;  // NIL: the regression keeps no column store
  platform::FarPtr BootstrapStore;     // escalier: "boot"
  platform::FarPtr RelationStore;      // escalier of VariableDescriptor: "relation"
  platform::FarPtr VariableStore;      // escalier of VariableDescriptor: "variables"
  platform::FarPtr TransformTable;     // chain of TransformRow; NIL when none
  platform::FarPtr message_table;      // copy of the LoaderBlock's
  platform::FarPtr LabelValues;        // window of LabelStore
  platform::FarPtr ObservationValues;  // window of DataStore
  platform::FarPtr DerivedValues;      // window of DerivedStore
  platform::FarPtr ColumnWindow;       // NIL, as RegressionColumns
  platform::FarPtr Coefficients;       // REALs; window of BootstrapStore
  platform::FarPtr ObservationMap;     // CARDINAL per observation position
  platform::FarPtr VariableList;       // CARDINAL variable number per list position
  uint16_t ObservationCount;
  uint16_t VariableCount;
  uint16_t BootstrapCount;
  uint16_t LabelCount;
  uint16_t NumericCount;
  uint16_t DerivedCount;
  uint16_t RegressorCount;
  uint16_t UsedObservations;
  uint16_t ListLength;
  uint16_t grid_lines;
  uint16_t fields_per_line;
  uint16_t variable_scroll_offset;
  uint16_t observation_scroll_offset;
  uint16_t visible_variables;
  uint16_t DependentPosition;
  uint16_t DependentVariable;
  uint16_t sort_variable;
  uint16_t SelectedCount;
  uint16_t ChartVariable;
  uint16_t WeightVariable;
  uint16_t grouping_variables[2];
  uint16_t ChartType;                // ChartKind
  uint16_t class_counts[3];          // grouping 1, grouping 2, histogram
  platform::FarPtr class_arrays[3];  // up to kMaxClasses each
  char chart_format_name[8];         // empty or "*" = none
  uint8_t grouped_scatter;
  uint8_t use_all;
  uint8_t reorder;
  uint8_t Transposed;
  uint8_t DescriptorIsDerived;
  uint8_t option_flag;
  uint8_t label_classes[2];
  uint16_t order_variable;
  char TitleText[kTitleLength];
  uint16_t DisplayCodeTable[kDisplayCodes];
  TransformRow transform_row_window;    // window of TransformTable
  VariableDescriptor DescriptorWindow;  // window of RelationStore and VariableStore
};
static_assert(offsetof(WorkArea, LabelStore) == 0x04);
static_assert(offsetof(WorkArea, TransformTable) == 0x20);
static_assert(offsetof(WorkArea, VariableList) == 0x40);
static_assert(offsetof(WorkArea, ObservationCount) == 0x44);
static_assert(offsetof(WorkArea, grouping_variables) == 0x44 + 2 * 20);
static_assert(offsetof(WorkArea, class_arrays) == 0x44 + 2 * 26);
static_assert(offsetof(WorkArea, chart_format_name) == 0x44 + 2 * 26 + 12);
static_assert(offsetof(WorkArea, order_variable) == 0x44 + 2 * 26 + 12 + 16);
static_assert(offsetof(WorkArea, TitleText) == offsetof(WorkArea, order_variable) + 2);
static_assert(offsetof(WorkArea, transform_row_window) ==
              offsetof(WorkArea, DisplayCodeTable) + 2 * kDisplayCodes);
static_assert(sizeof(WorkArea) == offsetof(WorkArea, DescriptorWindow) + 47);
static_assert(sizeof(WorkArea) == 341);

}  // namespace qv::records
