// The DIF reader of QVDIF: a text of header items ("TABLE", "VECTORS",
// "TUPLES", "DATA", each with a count line and a string line) up to "-1,0",
// then tuples from "BOT" to "-1,0", each value a type line and a value line:
// numbers as "0,value" followed by "V", strings as "1,0" followed by the
// text. The first tuple names the columns; every later one is a row of
// VECTORS values, however many TUPLES announces. A file that swaps the two
// counts (TUPLES equal to the names' number, VECTORS not) or has no VECTORS
// has as many values in a row as names. The file ends at "EOD" or at the end
// of the text.
#pragma once

#include <cstdint>
#include <string_view>

#include "converters/converter_frame.h"

namespace qv::converters {

class DifReader final : public FormatReader {
 public:
  DifReader(ConverterFrame& frame, const ReaderLinks& links);

  bool Open(std::string_view path) override;
  bool ReadHeader() override;
  void ReadRows() override;
  void Close() override;

 private:
  struct Value {
    bool valid = false;
    bool text = false;  // a string value (any type but the numeric one)
    text::Token token{};
  };

  // The next line into the import record's line buffer; false when the text
  // has ended (a last line without a line end still counts).
  bool NextLine();
  bool LineIs(std::string_view keyword);
  // The value whose type line is the current line.
  Value ReadValue();
  // Skips lines up to one equal to "BOT", the current line included; false
  // when the text ends first.
  bool SkipToBot();

  ConverterFrame& frame_;
  storage::Stream& stream_;
  text::ConverToken& conver_;
  bool ended_ = false;
  uint32_t vectors_ = 0;
};

}  // namespace qv::converters
