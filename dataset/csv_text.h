// CSV text as RFC 4180 gives it and today's programs write it: records of
// fields split by a delimiter (comma, semicolon or tab), a field in double
// quotes holding delimiters, doubled quotes and line ends, records ending at
// CR LF, LF or CR. What the import dispatch, the converter QVCSV and the
// CSV writers share: splitting records, finding the delimiter, reading a
// number, and writing fields and numbers so that such programs read them back.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::dataset {

inline constexpr std::string_view kCsvDelimiters = ",;\t";
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The fields of one record: views into the text parsed, or, for a quoted
// field with doubled quotes, into text of its own. Valid while that text is
// and until the next record is parsed into them; no field costs an
// allocation of its own once earlier records have made the room.
class CsvFields {
 public:
  std::size_t size() const { return count_; }
  std::string_view operator[](std::size_t i) const { return views_[i]; }
  const std::string_view* begin() const { return views_.data(); }
  const std::string_view* end() const { return views_.data() + count_; }

 private:
  friend std::size_t ParseCsvRecord(std::string_view, char, bool, CsvFields&);
  void Clear() { count_ = unquoted_count_ = 0; }
  void Add(std::string_view field) {
    if (count_ == views_.size())
      views_.push_back(field);
    else
      views_[count_] = field;
    ++count_;
  }
  std::string& NewText();
  // The fields of the record at the start of the text when it is a plain
  // line (LF or CR LF ends it, no quote or other CR is in it), split at the
  // delimiters alone. Gives the bytes it takes with its line end; 0, and
  // fields to clear, when it is no such line.
  std::size_t AddPlainLine(std::string_view text, char delimiter);
  // The characters that end a plain field with this delimiter: it, CR, LF.
  const std::array<bool, 256>& FieldEnds(char delimiter);

  std::vector<std::string_view> views_;
  std::size_t count_ = 0;
  // Unquoted texts; a deque, so that a new one leaves the earlier in place.
  std::deque<std::string> unquoted_;
  std::size_t unquoted_count_ = 0;
  std::array<bool, 256> field_ends_{};
  char field_ends_delimiter_ = 0;
};

// Parses the record at the start of `text` into `fields` (the quotes of a
// quoted field taken away, doubled quotes made single). Gives the bytes the
// record takes with its line end; 0 when `text` ends inside the record and
// more text may follow (`at_end` false). An empty line is a record of one
// empty field.
std::size_t ParseCsvRecord(std::string_view text, char delimiter, bool at_end, CsvFields& fields);

// The delimiter of a text from its first records (the header and a few
// rows): the one that splits the header into the most fields among those
// that give the rows as many fields as the header; `preferred` when no
// delimiter splits the header.
char FindCsvDelimiter(std::string_view first_records, char preferred);

// The decimal separator of the numbers of a text with that delimiter: a
// point, or with semicolons a comma, unless the first records hold more
// numbers with a point than with a comma.
char FindDecimalSeparator(std::string_view first_records, char delimiter);

// The text of a number: optional blanks and sign, digits with at most one
// `decimal_separator` ('.' or ','), an optional exponent.
bool IsCsvNumberText(std::string_view field, char decimal_separator);

// What a cell of a CSV file holds: nothing (blanks or "NA"), a number or a text.
enum class CsvCellKind { kMissing, kNumber, kText };
CsvCellKind KindOfCsvCell(std::string_view field, char decimal_separator);
// The value of a cell that holds a number; nothing for a missing cell, a
// text and a value outside the package's range.
std::optional<float> CsvCellNumber(std::string_view field, char decimal_separator);
// The same for a field whose kind was read already, a number or missing:
// the kind is not read again.
std::optional<float> KnownCsvCellNumber(std::string_view field, char decimal_separator);

// A line is a delimited header: one delimiter splits it into two fields or
// more, every one a name (not empty, not a number).
bool IsDelimitedHeader(std::string_view line);

// Writing. A field quoted when it has to be (a delimiter, quote or line
// end in it, a blank at either end), doubled quotes inside; an empty one
// as nothing, which R reads as missing in a column of numbers; a number as the shortest text that
// reads back as the same REAL.
void AppendCsvField(std::string& line, std::string_view text, char delimiter);
void AppendCsvNumber(std::string& line, float value);

}  // namespace qv::dataset
