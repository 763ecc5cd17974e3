// The data set file writer: a "$Field" section with one line per variable
// (name, "@" for labels or "#" for numbers, optionally the regression
// coefficient as a comment), a "$Data" section with one line per
// observation, and "$End", every line ending with CR LF. Only base variables
// are written; derived variables and the transform table are not.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "storage/stream.h"
#include "text/conver_token.h"
#include "workarea/qv_definition.h"
#include "workarea/work_area_access.h"

namespace qv::dataset {

// What is written, in order: list entries of the variables and numbers of
// the observations.
struct WriteSelection {
  std::vector<uint16_t> variables;
  std::vector<uint16_t> observations;
};

// The chart editor's view: VariableList positions 1 to ListLength and
// ObservationMap positions 1 to UsedObservations.
WriteSelection ListSelection(platform::Memory& memory, const records::WorkArea& area);
// Every base variable in column order and every observation.
WriteSelection BaseSelection(const records::WorkArea& area);

class DataSetWriter {
 public:
  DataSetWriter(storage::Stream& stream, text::ConverToken& conver,
                workarea::WorkAreaAccess& access, workarea::QvDefinition& definition);

  // Creates the file (replacing one of the name) and writes the selection.
  // TRUE on failure: the file cannot be created or DOS wrote short.
  bool WriteDataSet(std::string_view file_name, const WriteSelection& selection,
                    bool with_coefficients);

 private:
  void WriteNumber(float value);

  storage::Stream& stream_;
  text::ConverToken& conver_;
  workarea::WorkAreaAccess& access_;
  workarea::QvDefinition& definition_;
};

}  // namespace qv::dataset
