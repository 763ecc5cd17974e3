// A start-up program for runs of the import converters, in QvInitiate's
// part: it loads the message file found in the PATH, creates the work area
// and the import record, declares the columns a data set file would have
// declared, hands each file to a converter with Call and the CommandTail,
// and then reads back what the converters left: the column nodes, the
// counts, and records 1 to ObservationCount of the observation chain. Used
// by the converter tests and by the fuzz targets (so it needs no test
// framework).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "modules/block_stores.h"
#include "modules/program_core.h"
#include "platform/machine/image.h"
#include "records/data_cell.h"
#include "records/import_record.h"
#include "records/record_text.h"
#include "workarea/qv_data.h"
#include "workarea/qv_definition.h"

namespace qv::converters::testing {

using records::DataCell;

// A cell as the tests write it: labels in single quotes, numbers as "%g".
inline std::string CellText(const records::DataCell& cell) {
  if (!records::IsNumber(cell)) return "'" + records::TextOf(cell) + "'";
  char text[32];
  std::snprintf(text, sizeof text, "%g", records::RealOf(cell));
  return text;
}

using Rows = std::vector<std::vector<std::string>>;

// A column that a data set file declared before the converters run.
struct Declared {
  std::string name;
  char kind = 0;
  uint16_t relation = records::kNoRelation;
  records::DataCell operand1{};
  records::DataCell operand2{};
};

// What the start-up prepared before the converters run.
struct Before {
  bool name_column = false;    // a pattern with a wildcard in the name
  bool extent_column = false;  // a wildcard in the extension
  bool stay_resident = false;
  std::vector<Declared> declared;
};

// What a fuzz input's first byte asks the start-up to have prepared: bit 0
// the "$name" column, bit 1 "$extent", bit 2 staying resident, bit 3 two
// declared columns A and B with relations (A between 0 and 100, B not above
// the first column).
inline Before FuzzOptions(uint8_t options) {
  Before before;
  before.name_column = options & 1;
  before.extent_column = options & 2;
  before.stay_resident = options & 4;
  if (options & 8) {
    before.declared = {
        {"A", '#', records::kBetween, records::NumberCell(0), records::NumberCell(100)},
        {"B", 0, records::kNotAbove, {}, records::ColumnReferenceCell(1)}};
  }
  return before;
}

struct Call {
  std::string program;
  std::string tail;  // the CommandTail: the file's path
};

struct Column {
  std::string name;
  uint16_t number;
  bool label;
  friend bool operator==(const Column&, const Column&) = default;
};

inline void PrintTo(const Column& c, std::ostream* os) {
  *os << c.name << "/" << c.number << (c.label ? "@" : "#");
}

struct Outcome {
  int status = -1;
  std::string errors;        // console output of the programs
  std::vector<int> results;  // of each Call
  std::vector<Column> columns;
  uint16_t observations = 0, variables = 0, labels = 0, numerics = 0;
  uint16_t chain_position = 0;  // where the chain stood after the last converter
  uint16_t chain_records = 0;   // records the chain holds, counted or not
  bool swap_file = false;       // the chain went on in a swap file
  uint16_t records_read = 0;    // records 1 to ObservationCount, read back
  Rows rows;                    // their cells, when the plan keeps them
  bool guards_intact = false;   // nothing written past the row of cells
};

// What one run of the probe does and where it leaves its findings.
struct ProbePlan {
  std::vector<Call> calls;
  Before before;
  Outcome* outcome = nullptr;
  bool keep_rows = true;  // the cells of each record as text
};

class ImportProbe : public platform::ProgramImage {
 public:
  static constexpr uint8_t kGuard = 0xEE;

  ImportProbe(const ProbePlan& plan, platform::ImageSpace& space)
      : plan_(plan),
        memory_(space.machine().memory()),
        core_(space),
        stores_(space, core_),
        data_(space.machine(), core_.storage),
        definition_(space.machine(), core_.storage) {}

  void Enter(platform::Registers&) override {
    records::LoaderBlock& block = core_.deceiver.Block();
    block.message_table = core_.message.LoadMessages(core_.deceiver.PathSearch("QVX", ".MSG"));
    core_.deceiver.SwitchToRoot();
    block.work_area = definition_.CreateWorkArea("converter test");
    block.import_record = data_.CreateImportRecord();
    Prepare(plan_.before);
    for (const Call& call : plan_.calls) {
      records::SetFieldText(block.CommandTail, call.tail);
      block.command_tail_length = static_cast<uint8_t>(std::min<size_t>(call.tail.size(), 127));
      plan_.outcome->results.push_back(core_.deceiver.Call(call.program));
    }
    Take(*plan_.outcome);
    core_.termination.Halt(0);
  }

 private:
  void Prepare(const Before& before) {
    records::ImportRecord& record = data_.Get();
    memory_.Fill(data_.import_record().Plus(offsetof(records::ImportRecord, first_path)),
                 sizeof record.first_path, kGuard);
    record.generated_columns = static_cast<uint16_t>(before.name_column + before.extent_column);
    record.NameColumn = before.name_column ? 1 : 0;
    record.ExtentColumn = before.extent_column ? record.generated_columns : 0;
    record.StayResidentHint = before.stay_resident;
    platform::FarPtr* link = &record.columns;
    for (const Declared& declared : before.declared) {
      platform::FarPtr node;
      core_.storage.Allocate(node, sizeof(records::ColumnNode));
      memory_.Fill(node, sizeof(records::ColumnNode), 0);
      records::ColumnNode& column = memory_.At<records::ColumnNode>(node);
      records::SetFieldText(column.descriptor.name, declared.name);
      column.kind = declared.kind;
      column.descriptor.label = declared.kind == '@';
      column.RelationCode = declared.relation;
      column.operand1 = declared.operand1;
      column.operand2 = declared.operand2;
      if (declared.relation != records::kNoRelation) record.RelationsPresent = 1;
      *link = node;
      link = &column.next;
    }
    // As the data set reader numbers the columns at its data keyword.
    if (!before.declared.empty())
      definition_.Get().VariableCount =
          static_cast<uint16_t>(record.generated_columns + before.declared.size());
  }

  void Take(Outcome& outcome) {
    records::ImportRecord& record = data_.Get();
    const records::WorkArea& area = definition_.Get();
    outcome.observations = area.ObservationCount;
    outcome.variables = area.VariableCount;
    outcome.labels = area.LabelCount;
    outcome.numerics = area.NumericCount;
    for (platform::FarPtr at = record.columns; !at.IsNil();) {
      const records::ColumnNode& node = memory_.At<records::ColumnNode>(at);
      outcome.columns.push_back({records::FieldText(node.descriptor.name), node.descriptor.number,
                                 node.descriptor.label != 0});
      at = node.next;
    }
    bool intact = area.VariableCount <= records::kMaxColumns;
    for (char c : record.first_path) intact = intact && static_cast<uint8_t>(c) == kGuard;
    for (uint16_t k = area.VariableCount; k < records::kMaxColumns; ++k)
      intact = intact && workarea::IsEmptyCell(record.current_observation[k]);
    outcome.guards_intact = intact;
    if (record.observations.IsNil()) return;
    const storage::Chain& chain = memory_.At<storage::Chain>(record.observations);
    outcome.chain_position = chain.position;
    outcome.chain_records = chain.record_count;
    outcome.swap_file = chain.file_handle != 0;
    stores_.chaine.FirstRecord(record.observations);
    const uint16_t columns = std::min<uint16_t>(area.VariableCount, records::kMaxColumns);
    for (uint16_t i = 0; i < area.ObservationCount; ++i) {
      if (i > 0) stores_.chaine.NextRecord(record.observations);
      ++outcome.records_read;
      if (!plan_.keep_rows) continue;
      std::vector<std::string> row;
      for (uint16_t k = 0; k < columns; ++k) row.push_back(CellText(record.current_observation[k]));
      outcome.rows.push_back(row);
    }
  }

  const ProbePlan& plan_;
  platform::Memory& memory_;
  modules::ProgramCore core_;
  modules::BlockStores stores_;
  workarea::QvData data_;
  workarea::QvDefinition definition_;
};

// The probe as the start-up program of a run; the plan must outlive the run.
inline platform::ImageDescription ImportProbeImage(const ProbePlan& plan) {
  return {"QvInitiate", "QVINITIA.EXE", 0x0400,
          [&plan](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
            return std::make_unique<ImportProbe>(plan, space);
          }};
}

// A termination program that only ends.
class EndProgram : public platform::ProgramImage {
 public:
  explicit EndProgram(platform::ImageSpace& space) : space_(space) {}
  void Enter(platform::Registers&) override {
    platform::Registers r;
    r.ax.x = 0x4C00;
    space_.machine().Interrupt(0x21, r);
  }

 private:
  platform::ImageSpace& space_;
};

inline platform::ImageDescription EndProgramImage() {
  return {"QvTermination", "QVTERMIN.EXE", 16,
          [](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
            return std::make_unique<EndProgram>(space);
          }};
}

// Message texts that show the number and what was inserted: "M85:C:\X.DIF".
inline std::string TestMessages() {
  std::string text = "TO 99\r\n";
  for (int n : {9, 50, 66, 67, 68, 84, 85, 86, 87, 98})
    text += "ME " + std::to_string(n) + " \"M" + std::to_string(n) + ":\"\r\n";
  return text;
}

}  // namespace qv::converters::testing
