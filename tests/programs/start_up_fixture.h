// Whole runs of the start-up program. The package's programs run under the
// root loader; a probe program named as the start-up's successor takes a
// snapshot of the work area the start-up left (counts, descriptors, every
// observation through the work-area accessors, the transform table), and
// test programs stand in for the converters and for programs that data set
// files run.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "charteditor/variable_transforms.h"
#include "modules/ansm.h"
#include "modules/block_stores.h"
#include "modules/link_ansm.h"
#include "modules/modu_loader.h"
#include "modules/program_core.h"
#include "modules/qv_link.h"
#include "modules/screen_definition.h"
#include "programs/qv_export/qv_export.h"
#include "programs/qv_initiate/qv_initiate.h"
#include "programs/qv_termination/qv_termination.h"
#include "programs/qv_transf/qv_transf.h"
#include "records/import_record.h"
#include "records/loader_block.h"
#include "records/record_text.h"
#include "support/run_harness.h"
#include "support/test_image.h"
#include "text/message.h"
#include "workarea/qv_definition.h"
#include "workarea/work_area_access.h"

namespace qv::programs::testing {

// Message texts that show the number and what was inserted: "M1:PATH".
inline std::string TestMessages(
    const std::string& display_codes = "0 7 15 11 14 10 13 12 7 7 7 7 7 7 7 9") {
  std::string text = "TO 180\r\n";
  for (int n : {1,  2,  3,  6,  7,  8,  27, 41, 42, 43,  44,  45,  50,  52,  53,  54,
                55, 56, 66, 67, 68, 85, 86, 88, 93, 111, 150, 151, 152, 153, 154, 180})
    text += "ME " + std::to_string(n) + " \"M" + std::to_string(n) + ":\"\r\n";
  text += "ME 49 \"" + display_codes + "\"\r\n";
  return text;
}

// The usage text of the test messages.
inline constexpr const char* kUsage = "M41:\r\nM42:\r\nM43:\r\nM44:\r\nM45:\r\n";

struct Variable {
  std::string name;
  uint16_t number = 0;
  bool label = false;
  float mean = 0, minimum = 0, maximum = 0;
  std::string lowest, highest;  // label variables
};

struct TransformText {
  uint16_t code;
  std::string result, operand1, operand2;  // names, or numbers as "%g"
};

struct Snapshot {
  bool taken = false;
  uint16_t observations = 0, variables = 0, labels = 0, numerics = 0;
  uint16_t derived = 0, used = 0, list_length = 0;
  bool label_store = false, transform_table = false;
  std::string title;
  std::vector<Variable> descriptors;           // RelationStore items 1 to VariableCount
  std::vector<std::vector<std::string>> rows;  // labels as "text", numbers as "%g"
  std::vector<uint16_t> map;
  std::array<uint16_t, 16> display_codes{};
  std::vector<TransformText> transforms;
  platform::FarPtr import_record;
};

inline std::string CellText(const text::Token& cell) {
  if (!records::IsNumber(cell)) return "\"" + records::TextOf(cell) + "\"";
  char text[32];
  std::snprintf(text, sizeof text, "%g", records::RealOf(cell));
  return text;
}

// The modules of the probe, in import order: those of the chart editor
// that reach the work area. Their messages go to the console, or to the
// message window once the probe has linked the screen library.
struct Probe {
  explicit Probe(platform::ImageSpace& space)
      : memory(space.machine().memory()),
        core(space),
        stores(space, core),
        definition(space.machine(), core.storage),
        access(memory, stores.escalier, definition, core.termination,
               [this](uint16_t n, std::string_view text) { Show(n, text); }),
        loader(space, core.console, core.termination),
        ansm(space, screen_definition),
        link_ansm(space, loader, core.console, core.termination, core.storage, stores.escalier,
                  screen_definition, ansm),
        link(space, loader, core.console, core.termination),
        transforms(memory, stores.escalier, stores.chaine, core.storage, core.console,
                   core.termination, definition, access, link,
                   [this](uint16_t n, std::string_view text) { Show(n, text); }) {
    core.message.set_table(core.deceiver.Block().message_table);
    definition.set_work_area(core.deceiver.Block().work_area);
    loader.SetGetPath([this](std::string_view name, std::string_view extension) {
      return core.deceiver.PathSearch(name, extension);
    });
    core.deceiver.SwitchToRoot();
  }

  void Show(uint16_t n, std::string_view text) {
    if (link_ansm.linked()) {
      ansm.MessageWindow(n, text);
    } else {
      core.message.ShowMessageWith(n, text);
    }
  }

  // Links the screen library, its record showing the run's message table.
  void LinkScreen() {
    link_ansm.Link();
    memory.At<interfaces::ScreenDefinitionRecord>(screen_definition.screen_record()).messages =
        core.message.table();
  }

  // Reads the work area the start-up program left.
  void Take(Snapshot& shot) {
    records::WorkArea& area = definition.Get();
    shot.taken = true;
    shot.observations = area.ObservationCount;
    shot.variables = area.VariableCount;
    shot.labels = area.LabelCount;
    shot.numerics = area.NumericCount;
    shot.derived = area.DerivedCount;
    shot.used = area.UsedObservations;
    shot.list_length = area.ListLength;
    shot.label_store = !area.LabelStore.IsNil();
    shot.transform_table = !area.TransformTable.IsNil();
    shot.title = records::FieldText(area.TitleText);
    shot.import_record = core.deceiver.Block().import_record;
    for (uint16_t k = 1; k <= area.VariableCount; ++k) {
      access.SelectVariable(k);
      const records::VariableDescriptor& d = area.DescriptorWindow;
      Variable v{records::FieldText(d.name), d.number, d.label != 0};
      if (v.label) {
        v.lowest = records::FieldText(d.lowest_label);
        v.highest = records::FieldText(d.highest_label);
      } else {
        v.mean = d.mean;
        v.minimum = d.minimum;
        v.maximum = d.maximum;
      }
      shot.descriptors.push_back(v);
    }
    for (uint16_t i = 1; i <= area.ObservationCount; ++i) {
      shot.map.push_back(memory.Word(area.ObservationMap.Plus(static_cast<uint16_t>(2 * (i - 1)))));
      access.SelectObservation(i);
      std::vector<std::string> row;
      for (const Variable& v : shot.descriptors) row.push_back(CellText(access.CellOf(v.number)));
      shot.rows.push_back(row);
    }
    for (std::size_t j = 0; j < shot.display_codes.size(); ++j)
      shot.display_codes[j] = area.DisplayCodeTable[j];
    if (shot.transform_table) {
      stores.chaine.FirstRecord(area.TransformTable);
      for (;;) {
        const records::TransformRow& row = area.transform_row_window;
        if (row.result_name[0] == 0 && row.result_name[1] == 0) break;
        const auto operand = [](const records::Operand& o) {
          return records::IsVariableName(o) ? records::TextOf(o) : CellText(o);
        };
        shot.transforms.push_back({row.code, records::FieldText(row.result_name),
                                   operand(row.operand1), operand(row.operand2)});
        stores.chaine.NextRecord(area.TransformTable);
      }
    }
  }

  platform::Memory& memory;
  modules::ProgramCore core;
  modules::BlockStores stores;
  workarea::QvDefinition definition;
  workarea::WorkAreaAccess access;
  modules::ModuLoader loader;
  modules::ScreenDefinition screen_definition;
  modules::ANSM ansm;
  modules::LinkANSM link_ansm;
  modules::QvLink link;
  charteditor::VariableTransforms transforms;
};

// What a test program standing in for a converter or a data set's program saw.
struct ChildCall {
  std::string name;
  std::string tail;         // its command tail
  bool stay_resident_hint;  // the import record's, when it ran
};

class StartUpTest : public ::testing::Test {
 protected:
  // The start-up, export and termination programs; converters and the
  // programs data set files run are the tests' own stand-ins.
  enum class RunFiles {
    kTestMessages,  // the messages of TestMessages() in C:
    kPackage,       // every package image and the real run files on the PATH
  };
  StartUpTest() : StartUpTest(RunFiles::kTestMessages) {}
  explicit StartUpTest(RunFiles files) {
    if (files == RunFiles::kPackage) {
      harness_.AddPackage();
    } else {
      harness_.catalog().Add(QvInitiateImage());
      harness_.catalog().Add(QvExportImage(ExportFormat::kDataSet));
      harness_.catalog().Add(QvTerminationImage());
      harness_.catalog().Add(QvTransfImage());
      harness_.WriteFile("QVX.MSG", TestMessages());
    }
    harness_.catalog().Add(
        test_support::MakeTestImage("QvProbe", "QVPROBE.EXE", 0x800, probe_,
                                    [this](platform::ImageSpace& space, platform::Registers&) {
                                      Probe probe(space);
                                      if (probe_body_) {
                                        probe_body_(probe);
                                      } else {
                                        probe.Take(shot_);
                                      }
                                      probe.core.termination.Halt(0);
                                    }));
  }

  // Adds a program that records its call and ends with the exit code.
  void AddChild(const std::string& name, uint8_t exit_code) {
    probes_.push_back(std::make_unique<test_support::ImageProbe>());
    harness_.catalog().Add(test_support::MakeTestImage(
        name, name + ".EXE", 0x800, *probes_.back(),
        [this, name, exit_code](platform::ImageSpace& space, platform::Registers&) {
          platform::Memory& memory = space.machine().memory();
          const uint8_t length = memory.Byte(platform::MakeFar(space.psp(), 0x80));
          const platform::FarPtr block = memory.Pointer(platform::MakeFar(space.psp(), 0x6C));
          const auto& record = memory.At<records::ImportRecord>(
              memory.At<records::LoaderBlock>(block).import_record);
          calls_.push_back({name, memory.String(platform::MakeFar(space.psp(), 0x81), length),
                            record.StayResidentHint != 0});
          platform::Registers r;
          r.ax.x = static_cast<uint16_t>(0x4C00 | exit_code);
          space.machine().Interrupt(0x21, r);
        }));
  }

  // quorvex --then QVPROBE FILE, or with no FILE when it is empty.
  test_support::RunResult Start(const std::string& file) {
    std::vector<std::string> arguments = {"--then", "QVPROBE"};
    if (!file.empty()) arguments.push_back(file);
    return harness_.Run(arguments);
  }

  test_support::RunHarness harness_;
  test_support::ImageProbe probe_;
  std::function<void(Probe&)> probe_body_;
  Snapshot shot_;
  std::vector<std::unique_ptr<test_support::ImageProbe>> probes_;
  std::vector<ChildCall> calls_;
};

}  // namespace qv::programs::testing
