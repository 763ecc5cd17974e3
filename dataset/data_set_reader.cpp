/*
 * Reads a data set file line by line: "$" keywords switch between field declarations, transforms
 * and data, and other lines are handled by the state in force. Declared fields become a linked
 * list of column nodes, which NumberColumns numbers before data are read; ReadDataLines then
 * splits lines into cells, checks them and keeps the accepted rows in the observation chain.
 * Patterns and programs bring in further files, and a data set file among them is read by the same
 * code recursively. The inputs form a stack over one stream and one line buffer, so an outer input
 * is reopened and read forward again when an inner one ends.
 */
#include "dataset/data_set_reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "dataset/import_dispatch.h"
#include "records/record_text.h"
#include "runtime/ascii_case.h"
#include "text/real_text.h"

namespace qv::dataset {

namespace {

constexpr uint16_t kFileNotRead = 1;
constexpr uint16_t kNoMemoryForTable = 6;
// A transform line that is refused, by its cause; the row is dropped.
constexpr uint16_t kTransformTooFewWords = 151;
constexpr uint16_t kTransformOperandMissing = 152;
constexpr uint16_t kTransformNoOperation = 153;
constexpr uint16_t kTransformNumberAsResult = 154;
constexpr uint16_t kNoMemory = 50;
constexpr uint16_t kUsageFirst = 41;
constexpr uint16_t kUsageLast = 45;
constexpr uint16_t kBadRelationOperand = 66;
constexpr uint16_t kTextInNumericField = 67;
constexpr uint16_t kNumberInLabelField = 68;
constexpr uint16_t kDisagrees = 85;
constexpr uint16_t kNoFieldsForDataLines = 180;
// Besides a repeated field, this message serves a "$F" or "$V" out of its order and a field that a
// later file names but the first did not declare.
constexpr uint16_t kDeclaredTwice = 86;
constexpr uint16_t kProgramFailed = 88;
constexpr uint16_t kProgramRefused = 4;
constexpr uint16_t kNothingLoaded = 27;
constexpr uint16_t kNoRoomForGeneratedColumns = 161;

// The package's own programs, which run in the order the root loader gives
// them and never serve a data set file's "$Load".
constexpr std::string_view kOwnPrograms[] = {"QVINITIA", "QVTERMIN", "QVGRAPH", "QVREGRES",
                                             "QVEXPORT"};

// Compares the bare program name, whatever path, extension or case it came with:
// "C:\QV\qvgraph.exe" loses everything up to the last backslash or colon, then everything from the
// first point, and is matched as "QVGRAPH".
bool IsOwnProgram(std::string_view program) {
  const std::size_t start = program.find_last_of("\\:");
  program.remove_prefix(start == std::string_view::npos ? 0 : start + 1);
  const std::string base = runtime::AsciiUpper(program.substr(0, program.find('.')));
  for (const std::string_view own : kOwnPrograms)
    if (base == own) return true;
  return false;
}

constexpr char kCarriageReturn = '\r';

// Transform operations in code order, from code 1.
constexpr std::array<std::string_view, 13> kOperations = {
    "+", "*", "/", "-", "**", "EXP", "LOG", "SQRT", "TAN", "ATAN", "SIN", "COS", "ABS"};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view Trim(std::string_view text) {
  text = TrimLeft(text);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The first blank-delimited word, and what follows it.
std::string_view FirstWord(std::string_view text) {
  text = TrimLeft(text);
  return text.substr(0, std::find_if(text.begin(), text.end(), IsBlank) - text.begin());
}
std::string_view AfterFirstWord(std::string_view text) {
  text = TrimLeft(text);
  // What follows still starts with its blanks; callers trim it.
  return text.substr(FirstWord(text).size());
}

// A name of a data set file, found from the file's directory unless it
// gives a drive or starts at a root.
std::string FromDirectory(std::string_view directory, std::string_view name) {
  // An empty name stays empty, which lets Keyword see that no file was named. Otherwise the
  // directory is put in front as it is, so it must end in its own separator: "C:\QV\" and "A.TXT"
  // give "C:\QV\A.TXT".
  if (name.empty() || name[0] == '\\' || (name.size() >= 2 && name[1] == ':'))
    return std::string(name);
  return std::string(directory) + std::string(name);
}

// A full DOS path with "." and ".." applied, upper case: one form of each
// file whatever spelling named it.
std::string CanonicalPath(std::string_view full) {
  std::vector<std::string> parts;
  std::string head;
  std::size_t at = 0;
  if (full.size() >= 2 && full[1] == ':') {
    head = std::string(full.substr(0, 2));
    at = 2;
  }
  while (at <= full.size()) {
    const std::size_t end = std::min(full.find('\\', at), full.size());
    const std::string_view part = full.substr(at, end - at);
    // ".." takes away the part before it and does nothing at the root: "C:\A\..\dup.qvx" collects
    // "A", drops it, and ends as "C:\DUP.QVX".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    at = end + 1;
  }
  std::string path = head;
  for (const std::string& part : parts) path += "\\" + part;
  return runtime::AsciiUpper(path);
}

// The line without its ";" comment; a ";" inside double quotes belongs to
// the text.
std::string_view CutComment(std::string_view line) {
  // A quote that is not closed keeps the rest of the line, semicolons included.
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ';' && !quoted) return line.substr(0, i);
  }
  return line;
}

// A character range: two column numbers with "-" or "~" between them; other
// characters are ignored. Nothing when the text holds no such pair.
std::optional<std::pair<uint32_t, uint32_t>> ParseRange(std::string_view text) {
  std::array<uint32_t, 2> numbers{};
  std::size_t count = 0;
  bool in_number = false, separated = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      if (!in_number) {
        // A third number, or a second one without a separator after the first, spoils the range:
        // "3 7" and "1-2-3" give nothing, while "10-5" gives 5 to 10.
        if (count == 2 || (count == 1 && !separated)) return std::nullopt;
        ++count;
        in_number = true;
      }
      // Capped at 0xFFFF after each digit, so that a long run of digits cannot overflow and the
      // result fits the 16-bit fields of a column node.
      numbers[count - 1] = std::min<uint32_t>(numbers[count - 1] * 10 + (c - '0'), 0xFFFF);
      continue;
    }
    in_number = false;
    // A separator counts once the first number has begun; a leading "-" is ignored like other
    // characters.
    if ((c == '-' || c == '~') && count == 1) separated = true;
  }
  if (count != 2) return std::nullopt;
  return std::make_pair(std::min(numbers[0], numbers[1]), std::max(numbers[0], numbers[1]));
}

std::optional<records::RelationCode> RelationOperator(const text::Token& token, bool three_tokens) {
  const std::string text = records::TextOf(token);
  if (records::IsNumber(token) || text.size() != 1) return std::nullopt;
  switch (text[0]) {
    case '^':
      // "^" needs an operand on both sides, so it is refused in the two-token form.
      return three_tokens ? std::optional<records::RelationCode>(records::kBetween) : std::nullopt;
    case '<':
      return records::kNotAbove;
    case '>':
      return records::kNotBelow;
    case '!':
      return records::kUnequal;
    case '=':
      return records::kEqual;
    default:
      return std::nullopt;
  }
}

// A transform operation: one of the names, or a whole number that is the
// code itself.
std::optional<uint16_t> OperationCode(const text::Token& token) {
  if (records::IsNumber(token)) {
    const float value = records::RealOf(token);
    // Written as a negated range test so that not-a-number is refused as well, and placed first so
    // that the conversion to an integer below sees values it can hold. 3 is accepted as code 3;
    // 2.5 is refused.
    if (!(value >= 0.0f && value <= 65535.0f) ||
        value != static_cast<float>(static_cast<int32_t>(value)))
      return std::nullopt;
    return static_cast<uint16_t>(value);
  }
  const std::string name = runtime::AsciiUpper(records::TextOf(token));
  for (std::size_t k = 0; k < kOperations.size(); ++k)
    if (kOperations[k] == name) return static_cast<uint16_t>(k + 1);
  return std::nullopt;
}

// The cell of a numeric field: a word that is the text of not-a-number or an
// infinity, as the writer writes them, is that value. A field is numeric
// when declared so, or once the first data have decided its kind.
records::DataCell FieldCell(const records::ColumnNode& node, bool kinds_decided,
                            const records::DataCell& cell) {
  // Until the first data have decided the kinds, a field declared without "#" keeps such a word as
  // text.
  const bool numeric = node.kind == '#' || (kinds_decided && node.descriptor.label == 0);
  if (numeric && !records::IsNumber(cell))
    if (const std::optional<float> value = text::NonFiniteValue(records::TextOf(cell)))
      return records::NumberCell(*value);
  return cell;
}

}  // namespace

// The line buffer is reserved once and shared by all nested inputs, so reading any line replaces
// the text of the one before.
DataSetReader::DataSetReader(platform::ImageSpace& space, runtime::Console& console,
                             runtime::Termination& termination, runtime::StorageSelector& storage,
                             modules::Deceiver& deceiver, storage::Stream& stream,
                             text::Message& message, text::ConverToken& conver,
                             storage::CHAINE& chaine, workarea::QvDefinition& definition,
                             workarea::QvData& data, DirectorySearch& search)
    : memory_(space.machine().memory()),
      line_(space.Reserve(kLineRoom)),
      console_(console),
      termination_(termination),
      storage_(storage),
      deceiver_(deceiver),
      stream_(stream),
      message_(message),
      conver_(conver),
      chaine_(chaine),
      definition_(definition),
      data_(data),
      search_(search) {}

// The address of the row window in the import record. The observation chain is opened on it, so
// cells written to current_observation belong to the chain's current record.
platform::FarPtr DataSetReader::CurrentObservation() const {
  return data_.import_record().Plus(offsetof(records::ImportRecord, current_observation));
}

void DataSetReader::ShowUsage() {
  for (uint16_t n = kUsageFirst; n <= kUsageLast; ++n) message_.ShowMessage(n);
}

// Callers carry on without a return after this, as FieldLine does before it uses a new node, so
// they depend on Halt not coming back.
void DataSetReader::Fail(uint16_t n, std::string_view text) {
  message_.ShowMessageWith(n, text);
  termination_.Halt(kReadFailureExitCode);
}

void DataSetReader::FailWithUsage(uint16_t n, std::string_view text) {
  message_.ShowMessageWith(n, text);
  ShowUsage();
  termination_.Halt(kReadFailureExitCode);
}

void DataSetReader::Echo(std::string_view mark, std::string_view line) {
  console_.Write(mark);
  console_.Write(line);
  console_.WriteLn();
}

// Inputs.

bool DataSetReader::PushInput(std::string_view path) {
  // Refused before the stream is touched, so the outer input stays open where it was.
  if (path.size() > kMaxPath) return false;
  if (stream_.OpenInput(path)) {
    // Opening closed the outer input: take it up again where it stood.
    ResumeInput();
    return false;
  }
  // Pushed after the open has succeeded: on a failure the outer input must still be on top for
  // ResumeInput to reopen it.
  inputs_.push_back(Input{std::string(path)});
  Record().open_inputs = static_cast<uint16_t>(inputs_.size());
  return true;
}

// The finished input must be off the stack before ResumeInput runs, because that works on whatever
// is on top.
void DataSetReader::PopInput() {
  stream_.CloseInput();
  inputs_.pop_back();
  Record().open_inputs = static_cast<uint16_t>(inputs_.size());
  ResumeInput();
}

// Restores the place of the top input by opening it again and reading past the lines already
// taken: one left after 12 lines is reopened and 12 lines are read and dropped. This overwrites
// the line buffer, so a view from Line does not survive a push that fails or a pop. An input that
// had ended is not reopened.
void DataSetReader::ResumeInput() {
  if (inputs_.empty() || inputs_.back().ended) return;
  Input& input = inputs_.back();
  if (stream_.OpenInput(input.path)) {
    // A file that cannot be opened again counts as ended, and NextLine then gives no more lines
    // from it.
    input.ended = true;
    return;
  }
  for (uint32_t k = 0; k < input.lines && !input.ended; ++k) {
    stream_.ReadLine(line_, kLineRoom);
    input.ended = stream_.line_terminator() == storage::kEndOfFile;
  }
}

// Gives false at the end of the top input without leaving it; popping is the caller's task. A read
// error halts the program instead of looking like an end.
bool DataSetReader::NextLine() {
  if (inputs_.empty() || inputs_.back().ended) return false;
  Input& input = inputs_.back();
  stream_.ReadLine(line_, kLineRoom);
  if (stream_.input_error() != 0) FailWithUsage(kFileNotRead, input.path);
  // ResumeInput relies on this count to find the place again, so each line read here has to be
  // counted.
  ++input.lines;
  if (stream_.line_terminator() == storage::kEndOfFile) {
    input.ended = true;
    // Text before the end of the file is its last line; nothing is no line.
    return !Line().empty();
  }
  return true;
}

// A view into the shared buffer, good until the next read. The text stops at the first zero byte,
// or at kLineRoom when there is none.
std::string_view DataSetReader::Line() {
  const auto bytes = memory_.Bytes(line_, kLineRoom);
  const auto* text = reinterpret_cast<const char*>(bytes.data());
  return std::string_view(text, strnlen(text, kLineRoom));
}

// Column nodes.

std::vector<platform::FarPtr> DataSetReader::Nodes() {
  // A snapshot in list order. Index i here matches cell generated_columns + i of an observation,
  // which the checks and ReadDataLines depend on.
  std::vector<platform::FarPtr> nodes;
  for (platform::FarPtr at = Record().columns; !at.IsNil();
       at = memory_.At<records::ColumnNode>(at).next)
    nodes.push_back(at);
  return nodes;
}

// Positions count from 1 in list order, and 0 goes with a nil result. All 8 bytes are compared, so
// the name has to be in the fixed form that SetFieldText makes.
platform::FarPtr DataSetReader::FindNode(const char (&name)[8], uint16_t& position) {
  position = 0;
  for (platform::FarPtr at = Record().columns; !at.IsNil();
       at = memory_.At<records::ColumnNode>(at).next) {
    ++position;
    if (std::memcmp(memory_.At<records::ColumnNode>(at).descriptor.name, name, 8) == 0) return at;
  }
  position = 0;
  return platform::kNil;
}

// Data set files.

void DataSetReader::ReadDataSet(std::string_view path) {
  // Recognised by its full path from its drive's current directory, so that
  // "C:DUP.QVX" inside C:\DUP.QVX is the same file.
  const std::string found = deceiver_.PathSearch(path, "");
  const std::string key = CanonicalPath(found.empty() ? std::string(path) : found);
  // A file already read is passed over without a message, which also stops two files that import
  // each other from going round for ever.
  if (read_files_.count(key) != 0) return;
  records::ImportRecord& record = Record();
  FileState file;
  file.directory = DirectoryPart(path);
  // With no column declared yet, this file defines the fields; files read after that can only say
  // in which order they hold them.
  file.first_file = record.columns.IsNil();
  // The positions of the file that names this one are its own again after
  // this one, for the data that file still holds.
  std::vector<uint16_t> outer_positions;
  for (const platform::FarPtr node : Nodes())
    // A copy: the packed field cannot be bound to push_back's reference.
    outer_positions.push_back(uint16_t{memory_.At<records::ColumnNode>(node).position});
  if (file.first_file) {
    records::SetFieldText(record.first_path, path);
  } else {
    // Position 0 means "not declared by this file". FieldLine uses it to find repeats, and
    // ReadDataLines to leave such fields out.
    for (const platform::FarPtr node : Nodes()) memory_.At<records::ColumnNode>(node).position = 0;
  }
  // Entered before reading starts, so that a file which names itself is already known.
  read_files_.insert(key);
  if (!PushInput(path)) FailWithUsage(kFileNotRead, file_argument_);
  // The stack depth with this file on top. Inputs above it were opened by its own keywords, and
  // reading ends when this depth runs out of lines.
  const std::size_t base = inputs_.size();
  ReadLines(file, base);
  while (inputs_.size() >= base) PopInput();
  if (!file.first_file) {
    // A later file adds no nodes, so the list still has the length and order it had when the
    // positions were saved.
    const std::vector<platform::FarPtr> nodes = Nodes();
    for (std::size_t i = 0; i < nodes.size(); ++i)
      memory_.At<records::ColumnNode>(nodes[i]).position = outer_positions[i];
  }
  // A first file that only declares fields is numbered at its end, so that
  // the files imported after it find its columns and relations.
  if (file.first_file && !numbered_) NumberColumns();
}

void DataSetReader::ReadLines(FileState& file, std::size_t base) {
  for (;;) {
    if (!NextLine()) {
      // The end of a file named by "$F" or "$V" returns to the line after that keyword; the state
      // stays, so further declarations may follow there.
      if (inputs_.size() > base) {
        PopInput();
        continue;
      }
      return;
    }
    const std::string_view line = Line();
    if (line.empty() || line[0] == '*' || line[0] == storage::kEndOfFile) continue;
    if (line[0] == '$') {
      if (Keyword(file, line, base) == After::kEndOfFile) return;
      continue;
    }
    // State 0 is before any section, 1 fields, 2 transforms, 3 after data or a program. Lines in
    // states 0 and 3 belong to nothing and are echoed.
    switch (file.state) {
      case 1:
        FieldLine(file, line);
        break;
      case 2:
        // Transforms of later files are passed over: the table was created for the first file
        // alone.
        if (file.first_file) TransformLine(line);
        break;
      default:
        Echo("??? ", line);
        break;
    }
  }
}

DataSetReader::After DataSetReader::Keyword(FileState& file, std::string_view line,
                                            std::size_t base) {
  // Copied, as the line buffer may be overwritten before ChainProgram uses it; the "$" is one of
  // the 8 characters kept.
  const std::string keyword(FirstWord(line).substr(0, 8));
  // Nested reads reuse the line buffer: the argument is kept apart.
  const std::string argument(Trim(AfterFirstWord(line)));
  // The letter after "$" alone chooses the action, in either case: "$F", "$field" and "$Fxyz" do
  // the same.
  const char letter = keyword.size() >= 2 ? runtime::AsciiUpper(keyword[1]) : '\0';
  // Opens the file that holds a section's lines, relative to the data set file's own directory.
  // Without a name nothing is pushed and the section's lines follow in the current input.
  const auto open_named = [&](std::string_view named) {
    const std::string name = FromDirectory(file.directory, FirstWord(named));
    if (!name.empty() && !PushInput(name)) FailWithUsage(kFileNotRead, name);
  };

  switch (letter) {
    case 'F':
      // Fields must be the first section, so "$F" after fields, transforms or data halts the
      // program; "$V" below has to follow the fields directly in the same way.
      if (file.state != 0) FailWithUsage(kDeclaredTwice, line);
      file.state = 1;
      open_named(argument);
      break;
    case 'V':
      if (file.state != 1) FailWithUsage(kDeclaredTwice, line);
      file.state = 2;
      if (file.first_file) CreateTransformTable();
      open_named(argument);
      break;
    case 'L':
    case 'D': {
      // The files a D pattern or an L program's argument names.
      const std::string target(letter == 'D' ? FirstWord(argument)
                                             : Trim(AfterFirstWord(argument)));
      // The wildcards of the target decide which columns are generated: "*.TXT" has one in the
      // name and none in the extension.
      const FileNameParts parts = SplitFileName(target);
      records::ImportRecord& record = Record();
      // The first data of the first file fix the column numbers. Generated columns must be added
      // before NumberColumns, which counts the declared fields on from them.
      if (file.first_file && !numbered_) {
        if (!target.empty()) {
          AddGeneratedColumns(record, HasWildcard(parts.name), HasWildcard(parts.extension));
          if (Nodes().size() + record.generated_columns > records::kMaxColumns)
            Fail(kNoRoomForGeneratedColumns, target);
        }
        NumberColumns();
      }
      file.state = 3;
      // "$D" without a pattern means that the data lines follow in this same input.
      if (letter == 'D' && target.empty()) {
        ReadDataLines();
        break;
      }
      // The hint is set when the extension has no wildcard, so that all files matched share it.
      // The old value is put back afterwards, since this import may be nested inside another that
      // set its own.
      const uint8_t hint = record.StayResidentHint;
      if (!target.empty()) record.StayResidentHint = !HasWildcard(parts.extension);
      if (letter == 'L') {
        RunProgram(argument);
      } else {
        ImportPattern(FromDirectory(file.directory, target));
      }
      Record().StayResidentHint = hint;
      break;
    }
    case 'E':
      // Inside a file opened by "$F" or "$V" the keyword ends that file alone; in the data set
      // file itself it ends the reading.
      if (inputs_.size() > base) {
        PopInput();
        return After::kGoOn;
      }
      return After::kEndOfFile;
    case 'S':
      // Ends the program: the keyword is the next program's name. A data
      // set without observations ends the run as a failed start-up does.
      if (Area().VariableCount == 0 || Area().ObservationCount == 0) {
        message_.ShowMessage(kNothingLoaded);
        termination_.Halt(kReadFailureExitCode);
      }
      deceiver_.ChainProgram(keyword);
    default:
      break;
  }
  return After::kGoOn;
}

void DataSetReader::FieldLine(FileState& file, std::string_view line) {
  std::string_view rest = CutComment(line);
  const std::string_view name_text = FirstWord(rest);
  // A line that holds nothing but blanks and a comment declares nothing.
  if (name_text.empty()) return;
  rest = TrimLeft(AfterFirstWord(rest));
  char name[8];
  records::SetFieldText(name, name_text);

  // 0 leaves the kind open for the first data to decide. The mark has to be a word of its own: "#"
  // is taken, "#5" is not.
  char kind = 0;
  if (const std::string_view word = FirstWord(rest); word == "#" || word == "@") {
    kind = word[0];
    rest = TrimLeft(AfterFirstWord(rest));
  }
  std::pair<uint32_t, uint32_t> range{0, 0};
  if (!rest.empty() && rest[0] == '"') {
    const std::size_t close = rest.find('"', 1);
    if (close != std::string_view::npos) {
      // Quoted text that is no range stays in `rest` and goes to the token scan below, where it
      // can be an operand.
      if (const auto parsed = ParseRange(rest.substr(1, close - 1))) {
        // Character columns count from 1; a stored 0 tells LineLayout that the field has no range.
        if (parsed->first == 0) {
          Echo("??? ", line);
          return;
        }
        range = *parsed;
        rest = TrimLeft(rest.substr(close + 1));
      }
    }
  }
  records::RelationCode code = records::kNoRelation;
  std::array<text::Token, 3> tokens{};
  if (file.first_file) {
    const uint16_t count = conver_.ScanTokens(rest, tokens);
    std::optional<records::RelationCode> found;
    // The operator comes first of two tokens, as in "< 10", and in the middle of three, as in "1 ^
    // 5". Any other count except none refuses the line.
    if (count == 2) found = RelationOperator(tokens[0], false);
    if (count == 3) found = RelationOperator(tokens[1], true);
    if (count != 0 && !found) {
      Echo("??? ", line);
      return;
    }
    if (found) {
      code = *found;
      // Moves a single operand to the last place, so that it is stored as operand2 and operand1
      // stays empty: "<", "10" becomes empty, empty, "10".
      if (count == 2) tokens = {text::Token{}, text::Token{}, tokens[1]};
    }
  }

  uint16_t position = 0;
  const platform::FarPtr existing = FindNode(name, position);
  const std::string& path = inputs_.back().path;
  if (file.first_file) {
    // A repeated field gets both a message and an echo, and its first declaration stands.
    if (!existing.IsNil()) message_.ShowMessage(kDeclaredTwice);
    // Fields and the generated columns share a row's columns.
    if (!existing.IsNil() || Nodes().size() + Record().generated_columns >= records::kMaxColumns) {
      Echo("??? ", line);
      return;
    }
    platform::FarPtr created;
    storage_.Allocate(created, sizeof(records::ColumnNode));
    if (created.IsNil()) Fail(kNoMemory, "QVX");
    records::ColumnNode& node = memory_.At<records::ColumnNode>(created);
    node = records::ColumnNode{};
    std::memcpy(node.descriptor.name, name, sizeof name);
    node.kind = kind;
    node.descriptor.label = kind == '@';
    node.first_character = static_cast<uint16_t>(range.first);
    node.last_character = static_cast<uint16_t>(range.second);
    node.RelationCode = code;
    node.operand1 = tokens[0];
    node.operand2 = tokens[2];
    // Numbered from 1 in the order of declaration; the refused lines above take no number.
    node.position = ++file.field_count;
    records::ImportRecord& record = Record();
    if (record.columns.IsNil()) {
      record.columns = created;
    } else {
      // Appended at the end, because list order gives the cell numbers.
      memory_.At<records::ColumnNode>(Nodes().back()).next = created;
    }
    return;
  }

  // From here on a later file is being read: it may place a known field, but adds none, and the
  // kind, range and relation stay those of the first file.
  if (existing.IsNil()) {
    message_.ShowMessage(kDeclaredTwice);
    Echo("??? ", line);
    return;
  }
  records::ColumnNode& node = memory_.At<records::ColumnNode>(existing);
  // The kind recorded, or the one the first data decided.
  char recorded = node.kind;
  if (recorded == 0 && node.descriptor.number != 0) recorded = node.descriptor.label ? '@' : '#';
  // An open kind on either side is no conflict; a "#" against a recorded "@", or the reverse,
  // refuses the line.
  if (kind != 0 && recorded != 0 && kind != recorded) {
    message_.ShowMessageWith(kDisagrees, path);
    Echo("??? ", line);
    return;
  }
  // ReadDataSet cleared the positions, so one already set comes from an earlier line of this same
  // file.
  if (node.position != 0) {
    message_.ShowMessageWith(kDeclaredTwice, line);
    return;
  }
  // If the first file declared A, B, C and this one lists C, A, B, the positions become A 2, B 3,
  // C 1, and the data lines are read in that order.
  node.position = ++file.field_count;
}

void DataSetReader::CreateTransformTable() {
  records::WorkArea& area = Area();
  const platform::FarPtr window =
      definition_.work_area().Plus(offsetof(records::WorkArea, transform_row_window));
  chaine_.OpenChain(area.TransformTable, sizeof(records::TransformRow), window);
  if (area.TransformTable.IsNil()) Fail(kNoMemoryForTable, "VarTable");
  // A blank row is opened ahead of the first transform. TransformLine fills the current row and
  // opens the next, so the table ends with a blank one.
  chaine_.NextRecord(area.TransformTable);
  area.transform_row_window = records::TransformRow{};
}

void DataSetReader::TransformLine(std::string_view line) {
  std::array<text::Token, 4> tokens{};
  // Four words at most take part: "R LOG A" has its operation in the second place, "R A + B" in
  // the third.
  const uint16_t count = conver_.ScanTokens(line, tokens);
  // Function form: result, operation, operand; else result, operand 1,
  // operation, operand 2.
  const std::optional<uint16_t> code =
      count < 3 ? std::nullopt : OperationCode(tokens[count == 3 ? 1 : 2]);
  uint16_t refusal = 0;
  if (count < 3) {
    refusal = kTransformTooFewWords;
  } else if (records::IsNumber(tokens[0])) {
    refusal = kTransformNumberAsResult;
  } else if (!code) {
    // "R A +": an operation in the last place, its operand 2 left out.
    const bool operation_last =
        count == 3 && !records::IsNumber(tokens[2]) && OperationCode(tokens[2]);
    refusal = operation_last ? kTransformOperandMissing : kTransformNoOperation;
  }
  // A refused line leaves the blank row untouched, and the next accepted transform uses it.
  if (refusal != 0) {
    message_.ShowMessageWith(refusal, Trim(line));
    return;
  }
  records::WorkArea& area = Area();
  records::TransformRow& row = area.transform_row_window;
  row = records::TransformRow{};
  row.code = *code;
  std::memcpy(row.result_name, tokens[0].bytes, sizeof row.result_name);
  // A function has its operand in operand2 and an empty operand1. "R A + B" gives code 1 with A
  // and B; "R LOG A" gives code 7 with A as operand2.
  if (count == 4) row.operand1 = tokens[1];
  row.operand2 = tokens[count - 1];
  chaine_.NextRecord(area.TransformTable);
  area.transform_row_window = records::TransformRow{};
}

void DataSetReader::RunProgram(std::string_view argument) {
  const std::string program(FirstWord(argument));
  // Refused with a message, after which reading goes on with the next line.
  if (IsOwnProgram(program)) {
    message_.ShowMessageWith(kProgramRefused, program);
    return;
  }
  const std::string_view text = Trim(AfterFirstWord(argument));
  records::LoaderBlock& block = deceiver_.Block();
  // The argument is cut to the room of the command tail. The carriage return that ends it is added
  // when a byte is left and is not part of the length.
  const std::size_t length = std::min<std::size_t>(text.size(), records::kCommandTailRoom);
  block.command_tail_length = static_cast<uint8_t>(length);
  std::memcpy(block.CommandTail, text.data(), length);
  if (length < records::kCommandTailRoom) block.CommandTail[length] = kCarriageReturn;
  console_.Write(" loading module ");
  console_.Write(program);
  console_.Write(" with ");
  console_.Write(text);
  console_.WriteLn();
  EndOfChild(deceiver_.Call(program), program);
}

void DataSetReader::EndOfChild(int16_t result, std::string_view program) {
  // The child named the file and the limit: nothing partial goes on.
  if (result == kConverterTooManyObservations) termination_.Halt(kReadFailureExitCode);
  // Another result is reported, but the import goes on with what has been read so far.
  if (result != kConverterDone && result != kConverterResident)
    message_.ShowMessageWith(kProgramFailed, program);
}

void DataSetReader::NumberColumns() {
  const std::vector<platform::FarPtr> nodes = Nodes();
  // Without fields nothing is marked as numbered, so that a later call can still do it.
  if (nodes.empty()) return;
  numbered_ = true;
  records::ImportRecord& record = Record();
  records::WorkArea& area = Area();
  // Generated columns come first in a row, and the declared fields follow in list order.
  area.VariableCount = record.generated_columns;
  for (const platform::FarPtr at : nodes) {
    records::ColumnNode& node = memory_.At<records::ColumnNode>(at);
    if (node.RelationCode != records::kNoRelation) {
      record.RelationsPresent = 1;
      for (records::DataCell* operand : {&node.operand1, &node.operand2}) {
        // A text operand that names a field becomes a reference to its cell, here where all fields
        // are known, so it may name one declared later. With 1 generated column and fields A, B,
        // C, the operand B becomes cell 1 + 2 = 3. A text that names no field stays as it is.
        if (records::IsNumber(*operand)) continue;
        uint16_t position = 0;
        if (!FindNode(operand->bytes, position).IsNil())
          *operand = records::ColumnReferenceCell(
              static_cast<uint16_t>(record.generated_columns + position));
      }
    }
    ++area.VariableCount;
  }
}

// Data lines.

std::vector<DataSetReader::Piece> DataSetReader::LineLayout(
    const std::vector<uint16_t>& columns, const std::vector<platform::FarPtr>& nodes) {
  // Divides a line into pieces: a field with a range gets its own, and neighbouring fields without
  // one share the space between ranges. For A free, B "10-15" and C free, A gets characters 0 to
  // 8, B 9 to 14 and C the rest from 15.
  const uint16_t generated = Record().generated_columns;
  std::vector<Piece> pieces;
  std::size_t cursor = 0;
  Piece free_run;
  for (const uint16_t index : columns) {
    const records::ColumnNode& node = memory_.At<records::ColumnNode>(nodes[index]);
    // Cell numbers count from 1, with the generated columns ahead of the fields.
    const auto cell = static_cast<uint16_t>(generated + index + 1);
    if (node.first_character == 0) {
      free_run.cells.push_back(cell);
      continue;
    }
    if (!free_run.cells.empty()) {
      free_run.start = cursor;
      // The free run stops just before the range: starts are counted from 0 and ends are
      // exclusive, while the declared columns count from 1 and include the last.
      free_run.end = node.first_character - 1u;
      pieces.push_back(std::move(free_run));
      free_run = Piece{};
    }
    pieces.push_back(Piece{node.first_character - 1u, node.last_character, {cell}});
    cursor = node.last_character;
  }
  if (!free_run.cells.empty()) {
    free_run.start = cursor;
    free_run.end = kLineRoom;
    pieces.push_back(std::move(free_run));
  }
  return pieces;
}

void DataSetReader::DecideKinds(const std::vector<platform::FarPtr>& nodes) {
  records::ImportRecord& record = Record();
  records::WorkArea& area = Area();
  // Generated columns hold file names and extensions, so they count as labels from the start;
  // KindCountsAgree starts in the same way so that the two can be compared.
  uint16_t labels = record.generated_columns;
  uint16_t numbers = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    records::ColumnNode& node = memory_.At<records::ColumnNode>(nodes[i]);
    const records::DataCell& cell = record.current_observation[record.generated_columns + i];
    // AssignKind takes both counters by reference; they become the work area's counts below. A
    // conflict with a declared kind halts the program.
    switch (workarea::AssignKind(node, cell, labels, numbers)) {
      case workarea::KindConflict::kTextInNumeric:
        Fail(kTextInNumericField, records::FieldText(node.descriptor.name));
        break;
      case workarea::KindConflict::kNumberInLabel:
        Fail(kNumberInLabelField, records::FieldText(node.descriptor.name));
        break;
      case workarea::KindConflict::kNone:
        break;
    }
  }
  area.LabelCount = labels;
  area.NumericCount = numbers;
}

bool DataSetReader::KindCountsAgree(const std::vector<platform::FarPtr>& nodes) {
  const records::ImportRecord& record = Record();
  uint16_t labels = record.generated_columns;
  uint16_t numbers = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const records::ColumnNode& node = memory_.At<records::ColumnNode>(nodes[i]);
    const records::DataCell& cell = record.current_observation[record.generated_columns + i];
    // An empty cell in a label field counts as a label even if it is held as a number. Totals are
    // compared here, not fields; CheckLine tests the fields one by one afterwards.
    if (!records::IsNumber(cell) || (node.descriptor.label && workarea::IsEmptyCell(cell))) {
      ++labels;
    } else {
      ++numbers;
    }
  }
  const records::WorkArea& area = Area();
  return area.LabelCount == labels && area.NumericCount == numbers;
}

workarea::FilterResult DataSetReader::CheckLine(const std::vector<platform::FarPtr>& nodes) {
  const records::ImportRecord& record = Record();
  const std::span<const records::DataCell> cells(record.current_observation);
  // The kinds of the whole row are checked before any relation, because a relation may refer to
  // another cell of the row.
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (!workarea::FitsKind(memory_.At<records::ColumnNode>(nodes[i]),
                            cells[record.generated_columns + i]))
      return workarea::FilterResult::kWrongKind;
  if (!record.RelationsPresent) return workarea::FilterResult::kKept;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const records::ColumnNode& node = memory_.At<records::ColumnNode>(nodes[i]);
    if (node.RelationCode == records::kNoRelation) continue;
    records::DataCell bad_operand{};
    const workarea::FilterResult result =
        workarea::CheckRelation(node, cells[record.generated_columns + i], cells, bad_operand);
    if (result == workarea::FilterResult::kBadOperand)
      Fail(kBadRelationOperand, records::TextOf(bad_operand));
    // The first relation that does not keep the row decides. An operand that cannot be used halts
    // the program instead of dropping rows.
    if (result != workarea::FilterResult::kKept) return result;
  }
  return workarea::FilterResult::kKept;
}

// Stops where ReadDataLines would have, with the closing "$" line used up, so that ReadLines goes
// on at the same place after a refused block.
void DataSetReader::SkipDataLines() {
  while (NextLine()) {
    const std::string_view line = Line();
    if (!line.empty() && line[0] == '$') return;
  }
}

void DataSetReader::ReadDataLines() {
  records::ImportRecord& record = Record();
  records::WorkArea& area = Area();
  SetCurrentPath(record, inputs_.back().path);
  const std::string path = records::FieldText(record.current_path);
  const std::vector<platform::FarPtr> nodes = Nodes();
  // The fields of this file, in the order it declared them.
  std::vector<uint16_t> columns;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (memory_.At<records::ColumnNode>(nodes[i]).position != 0)
      columns.push_back(static_cast<uint16_t>(i));
  // `columns` holds node indexes sorted by this file's positions: the order of words in its lines,
  // while the cells keep the order of the list.
  std::sort(columns.begin(), columns.end(), [&](uint16_t a, uint16_t b) {
    return memory_.At<records::ColumnNode>(nodes[a]).position <
           memory_.At<records::ColumnNode>(nodes[b]).position;
  });
  const auto cell_count = static_cast<uint16_t>(record.generated_columns + columns.size());
  // The file must supply as many columns as the rows have. With 2 generated columns and 3 fields a
  // count of 5 is expected, so a later file that declares 2 of the fields gives 4 and is refused.
  if (columns.empty() || (area.VariableCount != 0 && area.VariableCount != cell_count)) {
    // Alone, or first, the file has no fields to disagree with: it has none.
    message_.ShowMessageWith(area.VariableCount == 0 ? kNoFieldsForDataLines : kDisagrees, path);
    SkipDataLines();
    return;
  }
  area.VariableCount = cell_count;

  const bool first_input = record.observations.IsNil();
  if (first_input) {
    // The row size is fixed here at 8 bytes a cell, so the variable count has to be settled before
    // the chain is opened.
    chaine_.OpenChain(record.observations, static_cast<uint16_t>(8 * area.VariableCount),
                      CurrentObservation());
    if (record.observations.IsNil()) Fail(kNoMemory, "QVX");
  } else {
    // Rows left behind a counted observation (by a converter that skipped a
    // file) are overwritten, so that records 1 to ObservationCount stay the
    // accepted rows.
    while (memory_.At<storage::Chain>(record.observations).position > area.ObservationCount)
      chaine_.PreviousRecord(record.observations);
  }
  const std::vector<Piece> layout = LineLayout(columns, nodes);
  bool kinds_pending = true;

  while (NextLine()) {
    const std::string_view line = Line();
    // The "$" line that ends the data is used up here and not carried out as a keyword.
    if (!line.empty() && line[0] == '$') return;
    if (line.empty() || line[0] == '*') continue;
    // The record is taken before the line is known to be good, as the cells are written straight
    // into its window. Each rejection must therefore step back, so that the next line reuses it.
    chaine_.NextRecord(record.observations);
    bool scanned = true;
    for (const Piece& piece : layout) {
      std::array<text::Token, records::kMaxColumns + 1> tokens;
      // Start and end are held inside the line, because a range may lie beyond the end of a short
      // one.
      const std::size_t start = std::min(piece.start, line.size());
      const std::size_t end = std::clamp(piece.end, start, line.size());
      // Room for one token more than the piece has cells, so that a surplus word shows up as a
      // wrong count and rejects the line.
      const uint16_t count = conver_.ScanTokens(line.substr(start, end - start),
                                                std::span(tokens.data(), piece.cells.size() + 1));
      // A number out of range rejects the line; it never decides a kind.
      if (count != piece.cells.size() || conver_.out_of_range()) {
        scanned = false;
        break;
      }
      // Nonzero counts mean that an earlier row or input has decided the kinds.
      const bool kinds_decided = area.LabelCount != 0 || area.NumericCount != 0;
      for (std::size_t k = 0; k < count; ++k) {
        const uint16_t cell = piece.cells[k];
        const records::ColumnNode& node =
            memory_.At<records::ColumnNode>(nodes[cell - 1u - record.generated_columns]);
        record.current_observation[cell - 1] =
            FieldCell(node, kinds_decided, ReadableLabel(tokens[k]));
      }
    }
    if (scanned) {
      // The generated cells come from the current file's name and extension, not from the line; a
      // column number of 0 means there is no such column.
      if (record.NameColumn != 0)
        std::memcpy(record.current_observation[record.NameColumn - 1].bytes, record.file_name, 8);
      if (record.ExtentColumn != 0)
        std::memcpy(record.current_observation[record.ExtentColumn - 1].bytes, record.extension, 8);
      // Done for the first line of each input that splits properly; lines rejected before it leave
      // the check pending.
      if (kinds_pending) {
        kinds_pending = false;
        // The first data fix the kinds and their counts; later inputs must
        // agree with those counts.
        if (area.LabelCount == 0 && area.NumericCount == 0) {
          DecideKinds(nodes);
        } else if (!KindCountsAgree(nodes)) {
          // One disagreeing first row refuses the whole input. The row is stepped back from, and
          // the remaining lines are skipped.
          message_.ShowMessageWith(kDisagrees, path);
          chaine_.PreviousRecord(record.observations);
          SkipDataLines();
          return;
        }
      }
    }
    const workarea::FilterResult result =
        scanned ? CheckLine(nodes) : workarea::FilterResult::kWrongKind;
    if (result == workarea::FilterResult::kKept) {
      // Tested before counting, so exactly kMaxObservations rows fit and one more accepted row
      // halts the program.
      if (area.ObservationCount == kMaxObservations) Fail(kTooManyObservationsMessage, path);
      ++area.ObservationCount;
      continue;
    }
    // A row dropped by a relation goes without a word, as that is ordinary selection; a row that
    // does not split or fit its kinds is shown.
    if (result == workarea::FilterResult::kWrongKind) Echo("?? ", line);
    chaine_.PreviousRecord(record.observations);
  }
}

// Import dispatch.

void DataSetReader::ImportPattern(std::string_view pattern_text) {
  const std::string pattern(pattern_text);
  // A pattern that is too long is not searched for and fails like one that matches nothing.
  const std::vector<std::string> names =
      pattern.size() > kMaxPath ? std::vector<std::string>{} : search_.MatchingFiles(pattern);
  if (names.empty()) FailWithUsage(kFileNotRead, pattern);
  const std::string directory(DirectoryPart(pattern));
  for (const std::string& name : names) {
    // The search gives bare names, so the pattern's directory is put back in front of each.
    const std::string path = directory + name;
    if (path.size() > kMaxPath) FailWithUsage(kFileNotRead, path);
    records::ImportRecord& record = Record();
    // Must come first: the extension read below, and the generated cells filled in ReadDataLines,
    // are taken from what this stores.
    SetCurrentPath(record, path);
    const std::string extension = records::FieldText(record.extension);
    FileType type = ClassifyExtension(extension);
    console_.Write(" loadling file ");
    console_.Write(path);
    console_.WriteLn();
    if (type == FileType::kDataLines) {
      // Opened just to look at the first line, then closed. The file is pushed anew below, so that
      // line is read again as data.
      if (!PushInput(path)) FailWithUsage(kFileNotRead, path);
      // A text file whose first line names delimited columns is CSV.
      if (MayBeCsv(extension) && NextLine()) type = TextFileType(Line());
      PopInput();
    }
    switch (type) {
      case FileType::kDataLines:
        if (!PushInput(path)) FailWithUsage(kFileNotRead, path);
        ReadDataLines();
        PopInput();
        break;
      case FileType::kDataSet:
        // May come back to this function through the keywords of that file; one already read is
        // passed over there.
        ReadDataSet(path);
        break;
      case FileType::kBackup:
        // A file of this type is named as not read, and the loop goes on with the next match.
        message_.ShowMessageWith(kFileNotRead, file_argument_);
        break;
      default: {
        const std::string_view converter = ConverterName(type);
        records::LoaderBlock& block = deceiver_.Block();
        // The converter gets the path as its command tail; the length leaves out the closing
        // carriage return.
        block.command_tail_length = static_cast<uint8_t>(path.size());
        std::memcpy(block.CommandTail, path.data(), path.size());
        block.CommandTail[path.size()] = kCarriageReturn;
        // A failed converter is reported and the next file follows; too many observations halt the
        // program.
        EndOfChild(deceiver_.Call(converter), converter);
        break;
      }
    }
  }
}

}  // namespace qv::dataset
