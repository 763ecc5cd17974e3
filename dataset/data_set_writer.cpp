#include "dataset/data_set_writer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>

#include "records/record_text.h"
#include "text/real_text.h"
#include "workarea/transform_rows.h"

namespace qv::dataset {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr uint16_t kNumberWidth = 8;
constexpr uint16_t kNumberPrecision = 4;
constexpr std::string_view kCoefficientText = "               ; coefficient=";

// A variable as it is written: its value number and kind, read once from
// its descriptor.
struct Column {
  uint16_t value_number;
  bool label;
};

}  // namespace

std::string ExactNumberText(float value, char decimal_separator) {
  std::array<char, text::kExactTextRoom> exact{};
  const std::size_t length =
      text::ExactText(value, text::Shortest(value), decimal_separator, exact);
  return std::string(exact.data(), length);
}

std::string OperandText(const records::Operand& operand, char decimal_separator) {
  if (records::IsVariableName(operand)) return records::TextOf(operand);
  return ExactNumberText(records::RealOf(operand), decimal_separator);
}

std::string TransformLine(const records::TransformRow& row, char decimal_separator) {
  // The function form's empty operand 1 is written as 0: the same bytes.
  return records::FieldText(row.result_name) + " " + OperandText(row.operand1, decimal_separator) +
         " " + records::OperationText(row.code) + " " +
         OperandText(row.operand2, decimal_separator);
}

WriteSelection ListSelection(platform::Memory& memory, const records::WorkArea& area) {
  WriteSelection selection;
  for (uint16_t k = 0; k < area.ListLength; ++k)
    selection.variables.push_back(
        memory.Word(area.VariableList.Plus(static_cast<uint16_t>(2 * k))));
  for (uint16_t k = 0; k < area.UsedObservations; ++k)
    selection.observations.push_back(
        memory.Word(area.ObservationMap.Plus(static_cast<uint16_t>(2 * k))));
  return selection;
}

WriteSelection BaseSelection(const records::WorkArea& area) {
  WriteSelection selection;
  for (uint16_t k = 1; k <= area.VariableCount && k < records::kDerivedBase; ++k)
    selection.variables.push_back(k);
  for (uint16_t k = 1; k <= area.ObservationCount; ++k) selection.observations.push_back(k);
  return selection;
}

DataSetWriter::DataSetWriter(platform::Memory& memory, storage::Stream& stream,
                             storage::CHAINE& chaine, text::ConverToken& conver,
                             workarea::WorkAreaAccess& access, workarea::QvDefinition& definition)
    : memory_(memory),
      stream_(stream),
      chaine_(chaine),
      conver_(conver),
      access_(access),
      definition_(definition) {}

void DataSetWriter::AddNumber(std::string& line, float value) {
  // Numbers are written in 8 characters with precision 4 whenever that text
  // reads back as the same REAL; others get the shortest text that reads
  // back as it, so that saving a data set never changes its values.
  std::array<char, text::kExactTextRoom> text{};
  line.append(text.data(), conver_.FormatExactField(value, kNumberWidth, kNumberPrecision, text));
}

void DataSetWriter::WriteExact(float value) {
  stream_.WriteString(ExactNumberText(value, conver_.decimal_separator()));
}

void DataSetWriter::WriteTransforms() {
  // Disabled rows are left out: they hold no operation that would read back.
  bool started = false;
  workarea::WalkTransformRows(
      memory_, chaine_, definition_.Get(), [&](const records::TransformRow& row, uint16_t) {
        if (workarea::RowNameIsEmpty(row.result_name) || row.code == 0) return;
        if (!started) {
          stream_.WriteString("$Variables");
          stream_.WriteString(kLineEnd);
          started = true;
        }
        stream_.WriteString(TransformLine(row, conver_.decimal_separator()));
        stream_.WriteString(kLineEnd);
      });
}

bool DataSetWriter::WriteDataSet(std::string_view file_name, const WriteSelection& selection,
                                 const SavedCoefficients* coefficients) {
  if (stream_.OpenOutput(file_name)) return true;
  Write(selection, coefficients);
  return stream_.CloseOutput();
}

void DataSetWriter::WriteCoefficient(float value) {
  stream_.WriteString(kCoefficientText);
  WriteExact(value);
}

void DataSetWriter::Write(const WriteSelection& selection, const SavedCoefficients* coefficients) {
  const records::VariableDescriptor& descriptor = definition_.Get().DescriptorWindow;

  if (coefficients != nullptr) {
    stream_.WriteString("* " + coefficients->fit);
    stream_.WriteString(kLineEnd);
  }
  stream_.WriteString("$Field");
  stream_.WriteString(kLineEnd);
  if (coefficients != nullptr && coefficients->constant) {
    stream_.WriteString("* constant");
    WriteCoefficient(*coefficients->constant);
    stream_.WriteString(kLineEnd);
  }
  std::vector<Column> columns;
  for (const uint16_t entry : selection.variables) {
    if (entry >= records::kDerivedBase) continue;
    access_.SelectVariable(entry);
    const std::string name = records::FieldText(descriptor.name);
    // A name that starts like a keyword line is written after a blank, so
    // that it reads back as a field line.
    if (!name.empty() && name[0] == '$') stream_.WriteChar(' ');
    stream_.WriteString(name);
    stream_.WriteString(descriptor.label ? " @" : " #");
    // Only a variable of the model has a coefficient; it keeps every digit.
    if (coefficients != nullptr && !descriptor.label) {
      const auto& model = coefficients->variables;
      const auto found =
          std::find_if(model.begin(), model.end(), [&](const auto& c) { return c.first == entry; });
      if (found != model.end()) WriteCoefficient(found->second);
    }
    stream_.WriteString(kLineEnd);
    columns.push_back({descriptor.number, descriptor.label != 0});
  }
  WriteTransforms();

  stream_.WriteString("$Data");
  stream_.WriteString(kLineEnd);
  // Each data line is put together, then written at once.
  std::string line;
  for (const uint16_t observation : selection.observations) {
    access_.SelectObservation(observation);
    line.clear();
    for (const Column& column : columns) {
      const text::Token cell = access_.CellOf(column.value_number);
      if (column.label) {
        const std::string label = records::TextOf(cell);
        // Labels are quoted; one that holds a double quote takes single ones,
        // one that holds both kinds goes without quotes (the reader takes a
        // word up to the next blank; such labels hold none, see
        // records::ReadableLabel).
        const bool has_double = label.find('"') != std::string::npos;
        const bool has_single = label.find('\'') != std::string::npos;
        const char quote = !has_double ? '"' : (!has_single ? '\'' : '\0');
        if (quote != 0) line += quote;
        line += label;
        if (quote != 0) line += quote;
      } else {
        AddNumber(line, records::RealOf(cell));
      }
      line += ' ';
    }
    line += kLineEnd;
    stream_.WriteString(line);
  }
  stream_.WriteString("$End");
  stream_.WriteString(kLineEnd);
}

}  // namespace qv::dataset
