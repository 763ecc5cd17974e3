// The CSV reader of QVCSV: a text of records (dataset/csv_text.h), the
// first naming the columns, every later one a row. The delimiter (comma,
// semicolon or tab) is found from the header and the first rows; a UTF-8
// byte-order mark is skipped; numbers take a decimal comma when the
// delimiter is a semicolon, unless the first rows write them with points.
//
// Names: the header's letters upper-cased, its digits and "_" kept, any run
// of other characters one "_" (none at either end), cut to 8 characters; a
// name that starts with a digit gets a "V" before it, an empty one is "V"
// and the column's number; a name taken already ends in "_2", "_3", ...
// Message 181 shows the header of every name that is not the header itself.
//
// Kinds: the file is read twice. The first reading decides them: a column is
// numeric when it holds a number and every cell that is not missing (empty
// or "NA") is one, else a label column; the second reads the rows. As in
// the other importers, a number beyond the package's range is a number of
// the wrong size, not a text: it rejects its row. A column
// a data set file declared keeps its declared kind. A row with a missing
// number, or with another number of fields than the header, is rejected:
// echoed after "?? " and counted (message 182). Text is UTF-8, mapped to code
// page 437: a character it lacks becomes "?" (message 184); labels longer
// than 8 characters are cut (message 183).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converters/converter_frame.h"
#include "dataset/csv_text.h"

namespace qv::converters {

inline constexpr uint16_t kRenamedMessage = 181;
inline constexpr uint16_t kRowsRejectedMessage = 182;
inline constexpr uint16_t kLabelsCutMessage = 183;
inline constexpr uint16_t kCharactersLackedMessage = 184;

// The variable names of a header, by the rule above.
std::vector<std::string> CsvVariableNames(const std::vector<std::string>& header);

class CsvReader final : public FormatReader {
 public:
  CsvReader(ConverterFrame& frame, const ReaderLinks& links);

  bool Open(std::string_view path) override;
  bool ReadHeader() override;
  void ReadRows() override;
  void Close() override;

 private:
  // Opens the file again at its start, after the byte-order mark.
  void Rewind();
  // Reads the next block of the file into the text not yet parsed; false at
  // the end of the file.
  bool ReadBlock();
  // The next record into fields_ and record_; false at the end of the text.
  bool NextRecord();
  bool RecordIsBlank() const { return fields_.size() == 1 && fields_[0].empty(); }
  // The text in code page 437.
  std::string InCodePage(std::string_view utf8);
  // Decides the kinds of the source columns from every row of the file.
  void DecideKinds();
  void ReadRow();

  ConverterFrame& frame_;
  storage::Files& files_;
  platform::Memory& memory_;
  platform::FarPtr block_;  // the DOS transfer buffer, in the program's data area
  std::string path_;
  int16_t handle_ = storage::kNoHandle;
  bool file_ended_ = false;
  std::string text_;  // bytes read and not yet parsed, from text_start_
  std::size_t text_start_ = 0;
  char delimiter_ = ',';
  char decimal_separator_ = '.';
  dataset::CsvFields fields_;
  // The record's text, for the echo of a rejected row; in text_, so valid
  // until the next block is read.
  std::string_view record_;
  std::vector<std::string> header_;
  // Per source column: the column it feeds (0: none) and whether it is numeric.
  std::vector<uint16_t> columns_;
  std::vector<bool> numeric_;
  // Per source column: every cell of the rows with a field per column is a
  // number or missing, as the first reading found.
  std::vector<bool> numbers_only_;
  uint32_t rejected_ = 0;
  uint32_t labels_cut_ = 0;
  uint32_t characters_lacked_ = 0;
};

}  // namespace qv::converters
