// MESSAGE: the numbered texts of a message file, loaded once into a table in
// the heap that every later program of the run reads, and shown on the
// console, optionally with one parameter at the text's "||" marker.
//
// The table (records/message_table.h) is in the root loader's heap so that
// it outlives the program that loaded it. Each text is its own heap block of
// its length + 1 bytes. An entry for which the file has no line points to
// one shared default text block (also in the heap), or is NIL in a table
// loaded for the chart messages.
//
// The file: lines of at most 255 characters up to 1Ah, each split by
// ScanLine. "*" lines and unusable lines are skipped; "TO n" sets the count
// before the first "ME" line (255 when there is none); "ME n text" is
// message n, a later line for the same number replacing the earlier one;
// other keywords are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine/image.h"
#include "records/message_table.h"
#include "runtime/console.h"
#include "runtime/storage_selector.h"
#include "storage/stream.h"

namespace qv::text {

inline constexpr uint16_t kDefaultMessageCount = 255;
// The most entries a table of one heap block (4 x count + 2 bytes) can hold.
inline constexpr uint16_t kMaxMessageCount = (0xFFFF - 2) / 4;
inline constexpr std::string_view kNoMessageText = "Il n'y a rien message !  ";
// Written, without a line end, when the message file cannot be opened or read.
inline constexpr std::string_view kNoMessageFileText = "Il n'y a rien message !";

enum class MissingMessages {
  kDefaultText,  // entries without a line point to kNoMessageText
  kNil,          // entries without a line stay NIL (the chart messages)
};

// Reads the message file into a new table. NIL when the file cannot be
// opened or a read of it fails (after writing kNoMessageFileText), when it has no "ME" line, or
// when the heap has no room for the table. A text for which the heap has no
// room is left out.
platform::FarPtr LoadMessageTable(platform::Memory& memory, storage::Stream& stream,
                                  runtime::StorageSelector& heap, runtime::Console& console,
                                  std::string_view file_name, MissingMessages missing);

// The text with its first "||" replaced by the parameter, or with the
// parameter appended when it has none, cut to `room` characters.
std::string InsertParameter(std::string_view text, std::string_view parameter,
                            std::size_t room = records::kMessageRoom);

class Message {
 public:
  Message(platform::ImageSpace& space, storage::Stream& stream, runtime::StorageSelector& heap,
          runtime::Console& console);

  // The start-up program's table: missing entries show kNoMessageText.
  platform::FarPtr LoadMessages(std::string_view file_name);
  // The chart messages: missing entries are NIL.
  platform::FarPtr LoadChartMessages(std::string_view file_name);

  // Message n and a line end; nothing when n is 0 or above the count (or no
  // table is set). An entry without a text shows as an empty text.
  void ShowMessage(uint16_t n);
  // Message n with the parameter inserted, and a line end; nothing when n is
  // 0 or above the count.
  void ShowMessageWith(uint16_t n, std::string_view parameter);

  // The table that ShowMessage uses: the start-up program's own load, or the
  // one handed on through the LoaderBlock. NIL until set.
  platform::FarPtr table() const { return table_; }
  void set_table(platform::FarPtr table) { table_ = table; }

 private:
  platform::Memory& memory_;
  storage::Stream& stream_;
  runtime::StorageSelector& heap_;
  runtime::Console& console_;
  platform::FarPtr table_;
};

}  // namespace qv::text
