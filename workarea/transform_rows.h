// Walking the rows of the work area's transform table in order through the
// table's window. A row whose result name starts with a zero word ends the
// table (the first row may be such a row: an empty table).
#pragma once

#include <cstdint>

#include "platform/machine/memory.h"
#include "records/transform_row.h"
#include "records/work_area.h"
#include "storage/chaine.h"

namespace qv::workarea {

inline bool RowNameIsEmpty(const char (&name)[8]) { return name[0] == 0 && name[1] == 0; }

// Calls visit(row, row number) for the first row and each later row up to
// the terminating one; the window holds the row and is stored when the walk
// moves on. Nothing happens without a table.
template <class Visit>
void WalkTransformRows(platform::Memory& memory, storage::CHAINE& chaine, records::WorkArea& area,
                       Visit visit) {
  const platform::FarPtr table = area.TransformTable;
  if (table.IsNil()) return;
  const records::TransformRow& row = area.transform_row_window;
  chaine.FirstRecord(table);
  for (uint16_t number = 1;; ++number) {
    if (number > 1 && RowNameIsEmpty(row.result_name)) return;
    visit(area.transform_row_window, number);
    const storage::Chain& header = memory.At<storage::Chain>(table);
    if (header.position >= header.record_count) {
      // A table without its terminating item: stepping on would append a
      // copy of this row. Store the row and end the walk.
      chaine.FirstRecord(table);
      return;
    }
    chaine.NextRecord(table);
  }
}

}  // namespace qv::workarea
