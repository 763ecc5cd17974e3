// Import dispatch: who reads a file of a start-up, decided by its extension,
// and the file-name splitter that fills the import record's path parts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/import_record.h"

namespace qv::dataset {

// File types by extension; the numbers are the package's own.
enum class FileType : uint8_t {
  kBackup = 0,     // "BAK": refused
  kDataSet = 1,    // "QVX": the data set file reader
  kDbase = 2,      // "DBF": converter QVDBF
  kWorksheet = 3,  // "WKS": converter QVWKS
  kDif = 4,        // "DIF": converter QVDIF
  kSylk = 5,       // no extension: converter QVSYLK
  kDataLines = 6,  // anything else: plain text of data lines
  kCsv = 7,        // "CSV", "TSV", or "TXT" starting with a delimited header: converter QVCSV
};

// The type of an extension (without its dot): its first three characters,
// upper-cased, compared as three characters.
FileType ClassifyExtension(std::string_view extension);

// A plain text file read as CSV when its first line is a delimited header
// (dataset/csv_text.h): the extension "TXT"; its other files stay data lines.
bool MayBeCsv(std::string_view extension);
FileType TextFileType(std::string_view first_line);

// The converter program of types 2 to 5 and 7; empty for the others.
std::string_view ConverterName(FileType type);

// Exit codes a converter may end with: normal, or resident (type 3 in the
// high byte).
inline constexpr int16_t kConverterDone = 0;
inline constexpr int16_t kConverterResident = 0x300;
// The exit code of a converter that met more observations than a data set
// holds, after message kTooManyObservationsMessage: the start-up ends too.
inline constexpr int16_t kConverterTooManyObservations = 98;

// The most observations a data set holds: its ObservationMap, a word for
// each, fits one heap block.
inline constexpr uint16_t kMaxObservations = 32767;
inline constexpr uint16_t kTooManyObservationsMessage = 98;

struct FileNameParts {
  char drive = 0;         // 0 when the name has none
  std::string directory;  // up to and including its last backslash
  std::string name;       // without the extension
  std::string extension;  // without the dot
};

// Splits a DOS path: "C:\DATA\SALES.QVX" gives 'C', "\DATA\", "SALES", "QVX".
FileNameParts SplitFileName(std::string_view path);

// Everything up to and including the last backslash or colon: where the
// files a pattern finds live.
std::string_view DirectoryPart(std::string_view path);

bool HasWildcard(std::string_view text);

// Copies the path into the record's current path and its parts into drive,
// directory, file name and extension, each cut to its field.
void SetCurrentPath(records::ImportRecord& record, std::string_view path);

// The generated label columns "$name" (column 1) and "$extent" (after it):
// adds those asked for to those present, renumbering so that "$name" stays
// first.
void AddGeneratedColumns(records::ImportRecord& record, bool name_column, bool extent_column);

}  // namespace qv::dataset
