/*
 * Turns a stream of cells into observations: the outer loop moves the chain to the record of the
 * next cell's row, the inner one writes cells until the source shows another row or no cell.
 */
#include "converters/sheet_rows.h"

#include <algorithm>

namespace qv::converters {

void ReadSheetRows(ConverterFrame& frame, CellSource& source, uint32_t header_row) {
  const bool relations = frame.Record().RelationsPresent != 0;
  const ColumnMap<SourceColumn>& map = frame.column_map();
  uint32_t current_row = header_row;
  uint32_t highest_row = header_row;
  uint16_t rejected_rows = 0;
  while (source.Current().is_cell) {
    const uint32_t row = source.Current().row;
    if (row != current_row && relations && row != current_row + 1) frame.SkipFile(kOrderMessage);
    // Signed 64-bit, so a row further up lowers the target without wrapping: position 10, current
    // row 5, row 3 give 8.
    const int64_t target = static_cast<int64_t>(frame.position()) + row - current_row;
    if (target <= frame.start_position() || target > kMaxChainRecords) {
      source.Advance();
      continue;
    }
    bool values_fit = true;
    try {
      for (; current_row < row; ++current_row) frame.NextRecord();
      for (; current_row > row; --current_row) frame.PreviousRecord();
      source.BeginRow();
      do {
        const SheetCell& cell = source.Current();
        const uint16_t column = map.Get(cell.column).column;
        if (cell.has_value && column != 0) {
          if (cell.bad_value) {
            // Only noted, so the row's other cells are still consumed before FinishRow is told.
            values_fit = false;
          } else {
            frame.WriteCell(column, cell.value);
          }
        }
        source.Advance();
      } while (source.Current().is_cell && source.Current().row == current_row);
      highest_row = std::max(highest_row, current_row);
      frame.FinishRow(values_fit);
    } catch (const RowRejected& rejection) {
      if (rejection.code == kStructuralFault) source.EchoRejected(current_row, rejected_rows);
      // The next row reuses this record; current_row stays, so later targets remain right: after
      // row 2 is rejected, row 3 takes its record.
      frame.PreviousRecord();
      ++rejected_rows;
    }
  }
  frame.AddObservations(static_cast<uint16_t>(highest_row - header_row - rejected_rows));
}

}  // namespace qv::converters
