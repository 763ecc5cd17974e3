// The data set file writer: a "$Field" section with one line per variable
// (name, "@" for labels or "#" for numbers, optionally the regression
// coefficient of a variable in the model as a comment), the transform table
// as a "$Variables" section when it has rows, a "$Data" section with one
// line per observation, and "$End", every line ending with CR LF. Only base
// variables are written: the derived ones are the table's to compute again.
// Every number is written so that it reads back as the same REAL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/memory.h"
#include "records/transform_row.h"
#include "storage/chaine.h"
#include "storage/stream.h"
#include "text/conver_token.h"
#include "workarea/qv_definition.h"
#include "workarea/work_area_access.h"

namespace qv::dataset {

// The shortest text that reads back as the value.
std::string ExactNumberText(float value, char decimal_separator);
// A transform operand as a file holds it: the name, or the constant exactly.
std::string OperandText(const records::Operand& operand, char decimal_separator);
// A transform row as a line of a "$Variables" section or of a transform
// file, without the line end: result, operand 1, operation, operand 2.
std::string TransformLine(const records::TransformRow& row, char decimal_separator);

// What is written, in order: list entries of the variables and numbers of
// the observations.
struct WriteSelection {
  std::vector<uint16_t> variables;
  std::vector<uint16_t> observations;
};

// The coefficients of a regression saved with its data set. The file says
// which fit they are on a comment line before "$Field"; the constant term,
// when the model has one, is a comment line of its own at the head of the
// "$Field" section ("* constant ; coefficient=..."), and each variable of
// the model has its coefficient as a comment on its field line. The reader
// skips all of them.
struct SavedCoefficients {
  std::string fit;  // the comment line's text, after "* "
  std::optional<float> constant;
  std::vector<std::pair<uint16_t, float>> variables;  // list entry, coefficient
};

// The chart editor's view: VariableList positions 1 to ListLength and
// ObservationMap positions 1 to UsedObservations.
WriteSelection ListSelection(platform::Memory& memory, const records::WorkArea& area);
// Every base variable in column order and every observation.
WriteSelection BaseSelection(const records::WorkArea& area);

class DataSetWriter {
 public:
  DataSetWriter(platform::Memory& memory, storage::Stream& stream, storage::CHAINE& chaine,
                text::ConverToken& conver, workarea::WorkAreaAccess& access,
                workarea::QvDefinition& definition);

  // Creates the file (replacing one of the name) and writes the selection,
  // with the coefficients when they are given. TRUE on failure: the file
  // cannot be created or DOS wrote short.
  bool WriteDataSet(std::string_view file_name, const WriteSelection& selection,
                    const SavedCoefficients* coefficients = nullptr);
  // Writes the selection to the stream's open output, leaving it open.
  void Write(const WriteSelection& selection, const SavedCoefficients* coefficients = nullptr);

 private:
  // In 8 characters with 4 decimals when that reads back, else the shortest
  // text that does, after blanks up to 8 characters.
  // Adds the number's text to a data line.
  void AddNumber(std::string& line, float value);
  void WriteExact(float value);
  void WriteCoefficient(float value);
  void WriteTransforms();

  platform::Memory& memory_;
  storage::Stream& stream_;
  storage::CHAINE& chaine_;
  text::ConverToken& conver_;
  workarea::WorkAreaAccess& access_;
  workarea::QvDefinition& definition_;
};

}  // namespace qv::dataset
