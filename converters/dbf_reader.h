// The dBASE reader of QVDBF: a file header (record count, header length,
// record length), one 32-byte descriptor per field (name, type, length),
// then fixed-length records, each a deletion flag and the fields' texts. The
// field names name the columns; the types declare them: C, D, L and M for
// labels, N for numbers, any other type decided by the first record. Every
// record not marked deleted is an observation.
//
// Visual FoxPro tables (version bytes 30h to 32h) also hold binary fields:
// integers (I), doubles (B) and currency (Y) are read as numbers; date-times
// (T), memo and blob pointers (M, G, P, W, Q) and the hidden null flags
// (type 0) hold nothing to import and are left out. dBASE 7 files, whose
// descriptors are 48 bytes long, are refused.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "converters/block_window.h"
#include "converters/column_map.h"
#include "converters/converter_frame.h"

namespace qv::converters {

// The field descriptors must lie in the window's 2048 bytes, and a record
// must fit the line buffer with its closing NUL.
inline constexpr uint16_t kMaxDbfFields = 63;
inline constexpr uint16_t kMaxDbfRecord = 1023;

// How a field's bytes become a cell.
enum DbfForm : uint8_t {
  kScanned = 0,   // scanned for a number (or a word)
  kText = 1,      // the first 8 characters, as a label
  kInteger = 2,   // 32-bit binary integer
  kDouble = 3,    // IEEE double
  kCurrency = 4,  // 64-bit binary integer of ten-thousandths
};

// One field of the file.
struct __attribute__((packed)) DbfColumn {
  uint16_t column;  // 0 = the field is not imported
  uint16_t place;   // of its text within the record
  uint16_t length;
  uint8_t form;  // DbfForm
};
static_assert(sizeof(DbfColumn) == 7);

class DbfReader final : public FormatReader {
 public:
  DbfReader(ConverterFrame& frame, const ReaderLinks& links);

  bool Open(std::string_view path) override;
  bool ReadHeader() override;
  void ReadRows() override;
  void Close() override;

 private:
  // The number of fields: descriptors up to the one that starts with the
  // terminator 0Dh, no more than the header length leaves room for.
  uint16_t FieldCount();
  // Reads one record (already in the line buffer) into the current observation.
  void ReadRecord();
  // The cell of a binary number field; false when its value cannot be held.
  bool BinaryCell(const DbfColumn& entry, std::span<const char> field, records::DataCell& cell);

  ConverterFrame& frame_;
  text::ConverToken& conver_;
  BlockWindow window_;
  ColumnMap<DbfColumn> map_;
  uint32_t record_count_ = 0;
  uint16_t header_length_ = 0;
  uint16_t record_length_ = 0;
  bool foxpro_ = false;
};

}  // namespace qv::converters
