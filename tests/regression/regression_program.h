// Whole runs of the regression module: the start-up program reads a data
// set, a stand-in chart editor (the image "QvGraph") makes the chart
// settings as the chart editor does and hands over to a test program under
// the name of the regression program ("QvRegres", taking the place of the
// real QVREGRES), which builds the regression program's modules, takes the
// run as the program does and runs the test's body, one operation of the
// module after another; when the body hands back to "QvGraph", the
// stand-in takes a snapshot of what it is given.
// Whole runs of the real program: tests/programs/qv_regres_test.cpp.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "programs/qv_graph/qv_graph.h"
#include "programs/qv_regres/qv_regres.h"
#include "programs/start_up_fixture.h"
#include "records/record_text.h"
#include "support/run_harness.h"
#include "support/test_image.h"

namespace qv::regression::testing {

// The regression program's modules, started on the run as the program
// starts (the work area, the messages and the chart settings of the run),
// with helpers that find variables and values.
struct RegressionProgram : programs::QvRegression {
  explicit RegressionProgram(platform::ImageSpace& space) : programs::QvRegression(space) {
    TakeRun();
  }

  records::WorkArea& area() { return definition.Get(); }
  records::VariableDescriptor& descriptor() { return area().DescriptorWindow; }
  // The item (list entry) of the base variable named `name`; 0 if none.
  uint16_t Item(const std::string& name) {
    for (uint16_t item = 1; item <= area().LabelCount + area().NumericCount; ++item) {
      access.SelectVariable(item);
      if (records::FieldText(descriptor().name) == name) return item;
    }
    return 0;
  }
  // The value of the variable at list entry `item` of the observation at
  // position k.
  float Value(uint16_t item, uint16_t k) {
    access.SelectVariable(item);
    const uint16_t number = descriptor().number;
    access.SelectObservation(
        memory.Word(area().ObservationMap.Plus(static_cast<uint16_t>(2 * (k - 1)))));
    return access.ValueOf(number);
  }
};

// The stand-in chart editor started by the start-up: the chart editor's own
// start (the chart settings), then the hand-over to the regression program.
inline void HandOver(platform::ImageSpace& space) {
  programs::QvGraph editor(space);
  editor.Start();
  editor.core.deceiver.ChainProgram(programs::kRegressionProgram);
}

// The roles the chart editor gives before its regression command: the
// selected regressors, the dependent (X) variable and the weight.
struct Roles {
  std::vector<std::string> regressors;
  std::string dependent;
  std::string weight;  // empty: unweighted
};

// What the chart editor's settings are before the regression, so that the
// way back can be compared with them.
inline constexpr uint16_t kChartType = records::kMarkerChart;
inline constexpr uint16_t kSortVariable = 1;
inline constexpr uint16_t kGroupingVariables[2] = {2, 1};

// Stands in for the chart editor: a list of every base variable in order,
// all observations in use, the roles as given.
inline void GiveRoles(RegressionProgram& p, const Roles& roles) {
  records::WorkArea& area = p.area();
  const uint16_t count = static_cast<uint16_t>(area.LabelCount + area.NumericCount);
  p.core.storage.Allocate(area.VariableList, static_cast<uint16_t>(2 * count));
  ASSERT_FALSE(area.VariableList.IsNil());
  for (uint16_t k = 1; k <= count; ++k)
    p.memory.SetWord(area.VariableList.Plus(static_cast<uint16_t>(2 * (k - 1))), k);
  area.VariableCount = area.ListLength = count;
  area.UsedObservations = area.ObservationCount;
  uint16_t selected = 0;
  for (uint16_t k = 1; k <= count; ++k) {
    p.access.SelectVariable(k);
    const std::string name = records::FieldText(p.descriptor().name);
    const bool regressor =
        std::find(roles.regressors.begin(), roles.regressors.end(), name) != roles.regressors.end();
    p.descriptor().selected = regressor;
    p.descriptor().in_model = 0;
    selected = static_cast<uint16_t>(selected + regressor);
  }
  area.SelectedCount = selected;
  area.DependentVariable = area.DependentPosition = p.Item(roles.dependent);
  area.WeightVariable = roles.weight.empty() ? 0 : p.Item(roles.weight);
  area.ChartVariable = p.Item(roles.regressors.front());
  area.ChartType = kChartType;
  area.sort_variable = kSortVariable;
  area.grouping_variables[0] = kGroupingVariables[0];
  area.grouping_variables[1] = kGroupingVariables[1];
}

// The work area as the chart editor finds it after the way back.
struct EditorView {
  bool started = false;
  uint32_t heap_free = 0;
  platform::FarPtr variable_list, coefficients, bootstrap;
  uint16_t variable_count = 0, list_length = 0, selected_count = 0, regressor_count = 0;
  uint16_t dependent = 0, dependent_position = 0, chart_variable = 0, weight = 0, chart_type = 0;
  uint16_t sort = 0, grouping[2] = {0, 0};
  std::vector<uint16_t> list;  // the entries of list positions 1 to ListLength
  std::vector<bool> selected;  // per list position
  uint16_t spare = 0;          // the spare descriptor item: "estimate"'s
  std::string spare_name;      // its name
};

class RegressionRunTest : public ::testing::Test {
 protected:
  RegressionRunTest() {
    harness_.AddPackage();
    harness_.catalog().Add(
        test_support::MakeTestImage("QvRegres", "QVREGRES.EXE", 0x1800, regression_probe_,
                                    [this](platform::ImageSpace& space, platform::Registers&) {
                                      RegressionProgram program(space);
                                      if (roles_) GiveRoles(program, *roles_);
                                      given_list_ = program.area().VariableList;
                                      heap_before_ = harness_.loader().heap().FreeBytes();
                                      body_(program);
                                      program.core.termination.Halt(0);
                                    }));
    harness_.catalog().Add(test_support::MakeTestImage(
        "QvGraph", "QVGRAPH.EXE", 0x1800, editor_probe_,
        [this](platform::ImageSpace& space, platform::Registers&) {
          // The start-up tests' probe: the modules a program without screens links.
          programs::testing::Probe program(space);
          if (program.core.deceiver.Block().ChartSettingsPointer.IsNil()) HandOver(space);
          records::WorkArea& area = program.definition.Get();
          EditorView& v = editor_;
          v.started = true;
          v.heap_free = harness_.loader().heap().FreeBytes();
          v.variable_list = area.VariableList;
          v.coefficients = area.Coefficients;
          v.bootstrap = area.BootstrapStore;
          v.variable_count = area.VariableCount;
          v.list_length = area.ListLength;
          v.selected_count = area.SelectedCount;
          v.regressor_count = area.RegressorCount;
          v.dependent = area.DependentVariable;
          v.dependent_position = area.DependentPosition;
          v.chart_variable = area.ChartVariable;
          v.weight = area.WeightVariable;
          v.chart_type = area.ChartType;
          v.sort = area.sort_variable;
          v.grouping[0] = area.grouping_variables[0];
          v.grouping[1] = area.grouping_variables[1];
          for (uint16_t k = 1; k <= area.ListLength; ++k) {
            v.list.push_back(
                program.memory.Word(area.VariableList.Plus(static_cast<uint16_t>(2 * (k - 1)))));
            program.access.SelectVariable(v.list.back());
            v.selected.push_back(area.DescriptorWindow.selected != 0);
          }
          const auto spare = static_cast<uint16_t>(area.LabelCount + area.NumericCount + 1);
          v.spare = spare;
          if (spare < records::kDerivedBase) {
            program.access.SelectVariable(spare);
            v.spare_name = records::FieldText(area.DescriptorWindow.name);
          }
          program.core.termination.Halt(0);
        }));
  }

  // quorvex on the data set written as DATA.QVX (or on the
  // argument, when the data set is empty), with the roles given and the body
  // run; `keys` answer the message windows.
  test_support::RunResult Run(const std::string& data_set, std::optional<Roles> roles,
                              std::function<void(RegressionProgram&)> body,
                              const std::string& keys = "", std::vector<std::string> options = {},
                              platform::rootloader::RunEnvironment environment = {},
                              const std::string& argument = "DATA.QVX") {
    if (!data_set.empty()) harness_.WriteFile("DATA.QVX", data_set);
    roles_ = std::move(roles);
    body_ = std::move(body);
    editor_ = EditorView{};
    options.push_back(argument);
    return harness_.RunWithKeys(options, keys, std::move(environment));
  }

  test_support::RunHarness harness_;
  test_support::ImageProbe regression_probe_, editor_probe_;
  std::optional<Roles> roles_;
  std::function<void(RegressionProgram&)> body_;
  uint32_t heap_before_ = 0;
  platform::FarPtr given_list_;  // the chart editor's variable list
  EditorView editor_;
};

}  // namespace qv::regression::testing
