// ConverterFrame: what the four import converters share. A converter runs as
// a child of the start-up program, takes the file path or pattern from the
// LoaderBlock's CommandTail and converts every matching file into the
// start-up's ImportRecord: the file's column names become ColumnNodes (or are
// matched by name against the columns an earlier file declared), and each of
// its rows becomes one record of the observation chain, written through the
// record's current observation. The format's own reader (a FormatReader)
// only says how names and rows come out of the file; the frame numbers the
// columns, decides their kinds on the first row, applies the kind check and
// the relation filter to every row, and keeps the chain so that records 1 to
// ObservationCount are exactly the accepted rows.
//
// Two recovery points: a rejected row (RowRejected, caught by the reader's
// row loop, which steps the chain back) and a skipped file (FileSkipped,
// caught here). Everything else ends the program through Termination. Rows
// rejected with code 1 are echoed on the console by the reader, as the data
// set reader echoes its rejected lines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "converters/column_map.h"
#include "dataset/directory_search.h"
#include "modules/deceiver.h"
#include "platform/machine/image.h"
#include "records/import_record.h"
#include "runtime/console.h"
#include "runtime/storage_selector.h"
#include "runtime/termination.h"
#include "storage/chaine.h"
#include "storage/dxmanager.h"
#include "storage/files.h"
#include "storage/stream.h"
#include "text/conver_token.h"
#include "text/message.h"
#include "workarea/qv_data.h"
#include "workarea/qv_definition.h"

namespace qv::converters {

// Codes a row is rejected with.
inline constexpr uint16_t kStructuralFault = 1;  // a fault of the row or a value of the wrong kind
inline constexpr uint16_t kFilterNotMet = 2;     // a relation does not hold

// Messages of the converters (texts in the message file).
inline constexpr uint16_t kCannotOpenMessage = 9;
inline constexpr uint16_t kNoMemoryMessage = 50;
inline constexpr uint16_t kBadOperandMessage = 66;
inline constexpr uint16_t kTextInNumericMessage = 67;
inline constexpr uint16_t kNumberInLabelMessage = 68;
inline constexpr uint16_t kHeaderMessage = 84;
inline constexpr uint16_t kDisagreeMessage = 85;
inline constexpr uint16_t kRepeatedMessage = 86;
inline constexpr uint16_t kOrderMessage = 87;

inline constexpr uint8_t kFailureExitCode = 1;
// A chain holds at most this many records.
inline constexpr uint16_t kMaxChainRecords = 0xFFFF;

struct RowRejected {
  uint16_t code;
};
struct FileSkipped {};

// The format-specific part of a converter.
class FormatReader {
 public:
  virtual ~FormatReader() = default;
  // Opens the file; TRUE on failure.
  virtual bool Open(std::string_view path) = 0;
  // Reads the header and declares the columns; TRUE on failure (after the
  // reader's own message, if any). Malformed headers end the program
  // through ConverterFrame::RefuseHeader instead.
  virtual bool ReadHeader() = 0;
  // Reads the rows, each ending with FinishRow.
  virtual void ReadRows() = 0;
  // Frees the reader's maps and closes the file; harmless when closed.
  virtual void Close() = 0;
};

// The modules a reader links besides the frame.
struct ReaderLinks {
  platform::ImageSpace& space;
  storage::Files& files;
  storage::Stream& stream;
  text::ConverToken& conver;
};

// How a format reports a column name that repeats within the first file.
enum class RepeatReport { kWithPath, kWithoutArgument };

class ConverterFrame {
 public:
  ConverterFrame(platform::ImageSpace& space, runtime::Console& console,
                 runtime::Termination& termination, modules::Deceiver& deceiver,
                 runtime::StorageSelector& storage, storage::CHAINE& chaine,
                 storage::DXManager& swap_files, text::Message& message, workarea::QvData& data,
                 workarea::QvDefinition& definition, dataset::DirectorySearch& search,
                 RepeatReport repeat_report);

  // The program's main body: converts every file the CommandTail names
  // (message 9 when none matches), then ends resident when the
  // ImportRecord's StayResidentHint is set, else with exit code 0.
  [[noreturn]] void Run(FormatReader& reader);

  records::ImportRecord& Record() { return data_.Get(); }
  records::WorkArea& Area() { return definition_.Get(); }
  platform::Memory& memory() { return memory_; }
  runtime::Console& console() { return console_; }
  runtime::StorageSelector& storage() { return storage_; }
  text::Message& message() { return message_; }
  const std::string& path() const { return path_; }

  // The ImportRecord's 1024-character line buffer.
  platform::FarPtr LineAddress();
  std::span<char> Line();

  // Header. `first_file()`: the column list was empty when this file's
  // header began, so its names declare new columns.
  bool first_file() const { return first_file_columns_; }
  // The list position (from 1) of the column of that name, 0 when none.
  uint16_t FindColumn(const char (&name)[8]);
  // The kind a column was declared with ('#', '@' or 0).
  char DeclaredKind(uint16_t position);
  // First file: appends a new column of that name and kind. Its column
  // number; the program ends when the heap has no room or the row would
  // exceed the current observation.
  uint16_t AddColumn(const char (&name)[8], char kind);
  // Later file: the column at that position takes part; its column number.
  uint16_t AcceptColumn(uint16_t position);
  // The column a name declares: a new one in the first file (nothing, after
  // message 86, when the name is there already), the one of that name in a
  // later file (0 when there is none: the source column is not imported).
  std::optional<uint16_t> DeclareColumn(const char (&name)[8]);
  // The generic map of the DIF, WKS and SYLK converters.
  ColumnMap<SourceColumn>& column_map() { return column_map_; }
  // Allocates a map of `count` entries. A count that no heap block can hold
  // refuses the header (message 84); when the heap has no room the program
  // ends with message 50.
  template <class Entry>
  void AllocateMap(ColumnMap<Entry>& map, uint32_t count) {
    if (!ColumnMap<Entry>::Fits(count)) RefuseHeader();
    if (!map.Allocate(count)) OutOfMemory();
  }

  // Message 84 and exit code 1: the header cannot be read as the format
  // requires.
  [[noreturn]] void RefuseHeader();
  // Message 50 with the path and exit code 1.
  [[noreturn]] void OutOfMemory();
  // The message with the path; the rest of the file is not read.
  [[noreturn]] void SkipFile(uint16_t message_number);

  // Rows. The chain's current position (0 = none) and the position the
  // file's rows start after (ObservationCount when the file began).
  uint16_t position();
  uint16_t start_position() const { return start_position_; }
  // Room for one more record after the current one.
  bool RoomForRow() { return position() < kMaxChainRecords; }
  void NextRecord();
  void PreviousRecord();
  // Writes the cell of column k (1 to VariableCount) of the current
  // observation; other columns are ignored.
  void WriteCell(uint16_t column, const records::DataCell& cell);
  // Name and extension cells, the kinds on the first row, the kind check and
  // the relation filter. Throws RowRejected when the row is rejected (code 1
  // when `structure_ok` is false, right after the name cells are written).
  void FinishRow(bool structure_ok);
  // Rows of the file that count as observations. Beyond the most a data set
  // holds (dataset::kMaxObservations) the program ends after message 98
  // with kConverterTooManyObservations, and the start-up with it.
  void AddObservations(uint16_t count);

 private:
  // The path of the CommandTail; nothing, after message 9, when it does not
  // fit the path buffer.
  std::optional<std::string> TailPath();
  void ConvertFile(const std::string& path);
  void DecideKinds();
  void CheckRow();
  platform::FarPtr ColumnAt(uint16_t position);
  uint16_t ColumnCount();
  // Unlinks and frees the columns after the first `count` (those a failed
  // first header added).
  void RemoveColumnsAfter(uint16_t count);
  // Steps the chain to the position, never beyond its last record.
  void MoveChainTo(uint16_t target);
  // Frees what the file holds and puts the chain back at the last counted
  // observation. Also runs when the program ends in the middle of a file.
  void EndFile();

  platform::Memory& memory_;
  runtime::Console& console_;
  runtime::Termination& termination_;
  modules::Deceiver& deceiver_;
  runtime::StorageSelector& storage_;
  storage::CHAINE& chaine_;
  storage::DXManager& swap_files_;
  text::Message& message_;
  workarea::QvData& data_;
  workarea::QvDefinition& definition_;
  dataset::DirectorySearch& search_;
  const RepeatReport repeat_report_;
  ColumnMap<SourceColumn> column_map_;

  FormatReader* reader_ = nullptr;  // the reader of the file being converted
  std::string path_;
  uint16_t declared_count_ = 0;
  uint16_t start_position_ = 0;
  bool first_file_columns_ = false;
  bool name_flag_ = false;
  bool extent_flag_ = false;
  bool kinds_pending_ = false;
  bool in_file_ = false;
};

}  // namespace qv::converters
