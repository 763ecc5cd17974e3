/*
 * Settles how an imported file is read and fills the path fields of its import record. An
 * extension is reduced to a key of at most three upper-case characters, which ClassifyExtension
 * turns into a file type and ConverterName, from that type, into a converter program. TXT
 * classifies as data lines, and MayBeCsv singles it out so that TextFileType can decide by the
 * first line. The path functions cut a DOS path into the parts that SetCurrentPath stores.
 */
#include "dataset/import_dispatch.h"

#include <algorithm>
#include <array>

#include "dataset/csv_text.h"
#include "records/record_text.h"
#include "runtime/ascii_case.h"

namespace qv::dataset {

namespace {

struct ExtensionType {
  std::string_view extension;
  FileType type;
};
constexpr std::array<ExtensionType, 9> kExtensionTypes = {{
    {"", FileType::kSylk},
    {"SLK", FileType::kSylk},
    {"DIF", FileType::kDif},
    {"WKS", FileType::kWorksheet},
    {"WK1", FileType::kWorksheet},
    {"DBF", FileType::kDbase},
    {"QVX", FileType::kDataSet},
    {"CSV", FileType::kCsv},
    {"TSV", FileType::kCsv},
}};

// Without a NUL, find gives npos and the length is 3; substr stops earlier when the text is
// shorter. "dbfx" gives "DBF", and "wk" gives "WK".
std::string ExtensionKey(std::string_view extension) {
  return runtime::AsciiUpper(extension.substr(0, std::min<std::size_t>(3, extension.find('\0'))));
}

}  // namespace

FileType ClassifyExtension(std::string_view extension) {
  const std::string key = ExtensionKey(extension);
  if (key == "BAK") return FileType::kBackup;
  for (const ExtensionType& entry : kExtensionTypes)
    if (entry.extension == key) return entry.type;
  return FileType::kDataLines;
}

bool MayBeCsv(std::string_view extension) { return ExtensionKey(extension) == "TXT"; }

FileType TextFileType(std::string_view first_line) {
  return IsDelimitedHeader(first_line) ? FileType::kCsv : FileType::kDataLines;
}

std::string_view ConverterName(FileType type) {
  switch (type) {
    case FileType::kDbase:
      return "QVDBF";
    case FileType::kWorksheet:
      return "QVWKS";
    case FileType::kDif:
      return "QVDIF";
    case FileType::kSylk:
      return "QVSYLK";
    case FileType::kCsv:
      return "QVCSV";
    default:
      return {};
  }
}

std::string_view DirectoryPart(std::string_view path) {
  const std::size_t last = path.find_last_of("\\:");
  return last == std::string_view::npos ? std::string_view{} : path.substr(0, last + 1);
}

FileNameParts SplitFileName(std::string_view path) {
  FileNameParts parts;
  // The drive comes off first so that its colon does not count as part of the directory: "c:SALES"
  // gives 'C' and an empty directory.
  if (path.size() >= 2 && path[1] == ':') {
    parts.drive = runtime::AsciiUpper(path[0]);
    path.remove_prefix(2);
  }
  const std::string_view directory = DirectoryPart(path);
  parts.directory = directory;
  const std::string_view file = path.substr(directory.size());
  // The first dot after the directory splits the name: "\A.B\X.Y.Z" gives "X" and "Y.Z".
  const std::size_t dot = file.find('.');
  parts.name = file.substr(0, dot);
  if (dot != std::string_view::npos) parts.extension = file.substr(dot + 1);
  return parts;
}

bool HasWildcard(std::string_view text) {
  return text.find_first_of("?*") != std::string_view::npos;
}

void SetCurrentPath(records::ImportRecord& record, std::string_view path) {
  records::SetFieldText(record.current_path, path);
  const FileNameParts parts = SplitFileName(path);
  record.drive = parts.drive;
  records::SetFieldText(record.directory, parts.directory);
  records::SetFieldText(record.file_name, parts.name);
  records::SetFieldText(record.extension, parts.extension);
}

void AddGeneratedColumns(records::ImportRecord& record, bool name_column, bool extent_column) {
  const bool has_name = name_column || record.NameColumn != 0;
  const bool has_extent = extent_column || record.ExtentColumn != 0;
  record.generated_columns = static_cast<uint16_t>(has_name + has_extent);
  record.NameColumn = has_name ? 1 : 0;
  // The extent column comes last, so its number equals the count: 1 when alone, 2 once the name
  // column is there.
  record.ExtentColumn = has_extent ? record.generated_columns : 0;
}

}  // namespace qv::dataset
