// Rows out of spreadsheet cells, as the worksheet and SYLK converters read
// them: each cell carries its row and source column; the cells of one row
// fill the current observation, and the chain is moved to the record of the
// cell's row, so a row without cells between two data rows repeats the row
// above it. With relations present the rows must come in order, one after
// the other. The records of the file's rows follow the records that were
// there before it; a cell that would move the chain back onto them, or past
// the last record a chain can hold, is passed over.
#pragma once

#include <cstdint>

#include "converters/converter_frame.h"
#include "text/conver_token.h"

namespace qv::converters {

struct SheetCell {
  bool is_cell = false;     // the current record is a cell record
  uint32_t row = 0;         // from 1
  uint32_t column = 0;      // source column, from 1
  bool has_value = false;   // a cell without a value is passed over
  bool empty_text = false;  // a text cell with no text: its value is the empty cell
  bool bad_value = false;   // a value that cannot be held: its row is rejected
  text::Token value{};
};

// The records of a file, one at a time.
class CellSource {
 public:
  virtual ~CellSource() = default;
  virtual const SheetCell& Current() const = 0;
  // Reads the next record.
  virtual void Advance() = 0;
  // The current record is the first of a row: what an echo of the row shows starts here.
  virtual void BeginRow() {}
  // Shows the line of a row rejected with code 1.
  virtual void EchoRejected(uint32_t current_row, uint16_t rejected_rows) = 0;
};

// Reads the data rows from the current record on, writing each cell through
// the frame's column map, and adds the rows to ObservationCount: the highest
// row reached minus the header row minus the rejected rows.
void ReadSheetRows(ConverterFrame& frame, CellSource& source, uint32_t header_row);

}  // namespace qv::converters
