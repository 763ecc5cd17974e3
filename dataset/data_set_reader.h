// The data set file reader and the import dispatch of a start-up. A data set
// file is read line by line: "$" lines are keywords, of which the second
// character counts (F fields, V transforms, D data, L run a program, S stop
// the start-up, E end of file); the other lines are read by the section they
// are in. Fields become the import record's column nodes, transform lines
// the work area's transform table, data lines the rows of the import
// record's observation chain. A pattern is imported file by file: data set
// files and plain files of data lines are read here, the other formats by
// their converter programs run as children.
//
// Names of files in a data set file (F, V and D arguments) without a drive
// or a leading backslash are taken from the data set file's own directory.
//
// One input is open at a time. A nested input (a file named by F or V, a file
// of data lines, another data set file) takes its place until it ends; the
// outer file is then opened again at the line after the one it stood at.
//
// Fatal faults show their message (and the usage text where the start-up
// gives it) and end the program with exit code 1.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/directory_search.h"
#include "modules/deceiver.h"
#include "platform/machine/image.h"
#include "runtime/console.h"
#include "runtime/storage_selector.h"
#include "runtime/termination.h"
#include "storage/chaine.h"
#include "storage/stream.h"
#include "text/conver_token.h"
#include "text/message.h"
#include "workarea/qv_data.h"
#include "workarea/qv_definition.h"

namespace qv::dataset {

inline constexpr uint8_t kReadFailureExitCode = 1;
// The longest path DOS takes; longer names are refused, not cut.
inline constexpr std::size_t kMaxPath = records::kPathLength - 1;
// The widest value of a data line: a number of the package's range in its
// shortest exact text, such as "-0.0000000000000000000000000000001".
inline constexpr uint16_t kWidestValueText = 34;
// Room for the longest line read, the widest data line the writer makes:
// every column's value of the widest text, each followed by a blank, and
// the line's NUL. Longer lines are cut.
inline constexpr uint16_t kLineRoom = records::kMaxColumns * (kWidestValueText + 1) + 1;

class DataSetReader {
 public:
  DataSetReader(platform::ImageSpace& space, runtime::Console& console,
                runtime::Termination& termination, runtime::StorageSelector& storage,
                modules::Deceiver& deceiver, storage::Stream& stream, text::Message& message,
                text::ConverToken& conver, storage::CHAINE& chaine,
                workarea::QvDefinition& definition, workarea::QvData& data,
                DirectorySearch& search);

  // The start-up's file argument, named when a data set file cannot be read.
  void set_file_argument(std::string_view argument) { file_argument_ = argument; }

  // Messages 41 to 45, each on its own line.
  void ShowUsage();
  // Shows message n with the text and the usage text, then ends with exit code 1.
  [[noreturn]] void FailWithUsage(uint16_t n, std::string_view text);

  // Reads a data set file into the import record. A file already read in
  // this start-up is skipped. In the first data set file (the import record
  // had no columns yet) fields are declared and transforms read; in later
  // ones field lines only check names and kinds.
  void ReadDataSet(std::string_view path);
  // Reads or imports every file that matches the pattern.
  void ImportPattern(std::string_view pattern);

 private:
  // What a data set file's reading keeps while it runs.
  struct FileState {
    std::string directory;  // where the names the file gives are looked for
    bool first_file = false;
    int state = 0;             // 0 before a section, 1 fields, 2 transforms, 3 data or program
    uint16_t field_count = 0;  // fields declared so far in this file
  };
  enum class After { kGoOn, kEndOfFile };
  struct Input {
    std::string path;
    uint32_t lines = 0;  // lines read so far
    bool ended = false;
  };
  // One piece of a data line: its characters, and the cells its tokens go to.
  struct Piece {
    std::size_t start = 0;
    std::size_t end = 0;  // exclusive; the line's end for the last free piece
    std::vector<uint16_t> cells;
  };

  records::ImportRecord& Record() { return data_.Get(); }
  records::WorkArea& Area() { return definition_.Get(); }
  platform::FarPtr CurrentObservation() const;
  [[noreturn]] void Fail(uint16_t n, std::string_view text);
  void Echo(std::string_view mark, std::string_view line);

  // Inputs: false when the file cannot be opened.
  bool PushInput(std::string_view path);
  void PopInput();
  // Opens the current input again and skips the lines it had given.
  void ResumeInput();
  // The next line of the current input into the import record's line;
  // false at its end.
  bool NextLine();
  std::string_view Line();

  void ReadLines(FileState& file, std::size_t base);
  After Keyword(FileState& file, std::string_view line, std::size_t base);
  void FieldLine(FileState& file, std::string_view line);
  void TransformLine(std::string_view line);
  void CreateTransformTable();
  void RunProgram(std::string_view argument);
  // After a converter or program ran as a child: message 88 when it failed;
  // the end of the start-up when it met more observations than a data set holds.
  void EndOfChild(int16_t result, std::string_view program);
  void NumberColumns();

  // Data lines of the current input, up to a "$" line or its end.
  void ReadDataLines();
  void SkipDataLines();
  std::vector<Piece> LineLayout(const std::vector<uint16_t>& columns,
                                const std::vector<platform::FarPtr>& nodes);
  // Fixes the kinds and numbers of the fields from the first data line, and
  // the label and number counts.
  void DecideKinds(const std::vector<platform::FarPtr>& nodes);
  // For a later input: the line's label and number counts agree with the data's.
  bool KindCountsAgree(const std::vector<platform::FarPtr>& nodes);
  // Checks kinds and relations of a scanned line: kKept, kWrongKind or kNotMet.
  workarea::FilterResult CheckLine(const std::vector<platform::FarPtr>& nodes);

  // The node of that name (8-character comparison) and its list position
  // from 1; NIL and 0 when there is none.
  platform::FarPtr FindNode(const char (&name)[8], uint16_t& position);
  std::vector<platform::FarPtr> Nodes();

  platform::Memory& memory_;
  platform::FarPtr line_;  // the line read, kLineRoom bytes
  runtime::Console& console_;
  runtime::Termination& termination_;
  runtime::StorageSelector& storage_;
  modules::Deceiver& deceiver_;
  storage::Stream& stream_;
  text::Message& message_;
  text::ConverToken& conver_;
  storage::CHAINE& chaine_;
  workarea::QvDefinition& definition_;
  workarea::QvData& data_;
  DirectorySearch& search_;

  std::string file_argument_;
  std::vector<Input> inputs_;
  std::set<std::string> read_files_;  // data set files read, upper case
  bool numbered_ = false;             // the columns of the first data set file are numbered
};

}  // namespace qv::dataset
