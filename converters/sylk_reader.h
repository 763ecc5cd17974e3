// The SYLK reader of QVSYLK: a text of one record per line, its first
// character the record type. The B record gives the column count (X); C
// records are cells, with their row (Y), column (X) and value (K) fields;
// row and column carry over from record to record when a record does not
// give them. The cells of the first row that holds any name the columns,
// every later row is an observation; any record other than C ends the data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "converters/converter_frame.h"
#include "converters/sheet_rows.h"

namespace qv::converters {

// The columns a file without a B record may name: A to IV.
inline constexpr uint16_t kSylkColumnsWithoutBounds = 256;

class SylkReader final : public FormatReader, private CellSource {
 public:
  SylkReader(ConverterFrame& frame, const ReaderLinks& links);

  bool Open(std::string_view path) override;
  bool ReadHeader() override;
  void ReadRows() override;
  void Close() override;

 private:
  const SheetCell& Current() const override { return cell_; }
  void Advance() override { ReadRecord(); }
  void BeginRow() override { row_records_.clear(); }
  void EchoRejected(uint32_t current_row, uint16_t rejected_rows) override;

  // Reads the next line as the current record; type 0 when the text has ended.
  void ReadRecord();
  void ReadFields(std::string_view line);
  void ReadValue(std::string_view text);

  ConverterFrame& frame_;
  storage::Stream& stream_;
  text::ConverToken& conver_;
  bool ended_ = false;
  // The records read since the row began, blank-separated: the echo of a rejected row.
  std::string row_records_;
  char type_ = 0;
  uint32_t row_ = 0;
  uint32_t column_ = 0;
  uint32_t header_row_ = 0;
  SheetCell cell_;
};

}  // namespace qv::converters
