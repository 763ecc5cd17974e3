// The worksheet reader of QVWKS: a file of binary records (16-bit opcode and
// body length, then the body) read through the 2048-byte window. The RANGE
// record gives the columns; INTEGER, NUMBER and LABEL cells give values (a
// label its first token); the labels of the header row, which ends with the
// cell in the range's last column, name the columns; every later row is an
// observation. The EOF record, and a formula or any later record type after
// the header, end the data.
#pragma once

#include <cstdint>
#include <string_view>

#include "converters/block_window.h"
#include "converters/converter_frame.h"
#include "converters/sheet_rows.h"

namespace qv::converters {

class WksReader final : public FormatReader, private CellSource {
 public:
  WksReader(ConverterFrame& frame, const ReaderLinks& links);

  bool Open(std::string_view path) override;
  bool ReadHeader() override;
  void ReadRows() override;
  void Close() override;

 private:
  enum class RecordClass {
    kCell,
    kBounds,
    kOther,    // passed over
    kFormula,  // a formula or a later record type: passed over in the header, ends the data
    kEnd,      // the EOF record, the end of the file's bytes, or a record too short for its type
  };

  const SheetCell& Current() const override { return cell_; }
  void Advance() override { ReadRecord(); }
  void EchoRejected(uint32_t current_row, uint16_t rejected_rows) override;

  // Steps past the current record (except on the first call after opening)
  // and reads the next one.
  void ReadRecord();
  void ReadCell(uint16_t opcode, platform::FarPtr body, uint16_t body_length);

  ConverterFrame& frame_;
  text::ConverToken& conver_;
  BlockWindow window_;
  uint32_t offset_ = 0;  // file offset of the current record
  uint16_t body_length_ = 0;
  bool started_ = false;
  RecordClass class_ = RecordClass::kEnd;
  uint32_t range_columns_ = 0;  // last column of the range + 1
  uint32_t header_row_ = 0;
  SheetCell cell_;
};

}  // namespace qv::converters
