/*
 * Turns two kinds of text file into records in the machine's memory. LoadGraphicPatterns passes
 * each line to GraphicLine, which writes hex bytes into the patterns block; LoadPrinterDefinition
 * allocates a definition and passes each line to PrinterLine, whose code texts go through CodeText
 * to StoreCode. Both hang their results on the graphic data record, which must exist before either
 * load. The function given to SetGetPath finds the files, and without it each file counts as not
 * found. A failed allocation in StoreCode travels up through out_of_memory_, not only through the
 * return value.
 */
#include "definitions/grp_def_loader.h"

#include <algorithm>
#include <array>

#include "interfaces/grp_library.h"
#include "runtime/ascii_case.h"
#include "text/line_scan.h"

namespace qv::definitions {
namespace {

using interfaces::CodeString;
using interfaces::PrinterDefinition;

uint8_t HexDigit(char c) {
  const char upper = runtime::AsciiUpper(c);
  if (upper >= 'A' && upper <= 'F') return static_cast<uint8_t>(upper - 'A' + 10);
  // '0' is not matched here; it reaches the last return together with the characters that are no
  // hex digits.
  if (upper >= '1' && upper <= '9') return static_cast<uint8_t>(upper - '0');
  return 0;
}

// The hex pair at text[at]; the end of the text gives 0 and is not consumed.
uint8_t HexPair(std::string_view text, size_t& at) {
  // The first digit is the high half, so a lone "4" at the end of the text gives 40h, not 04h.
  uint8_t value = 0;
  for (int i = 0; i < 2; ++i) {
    value = static_cast<uint8_t>(value * 16);
    if (at < text.size()) value = static_cast<uint8_t>(value + HexDigit(text[at++]));
  }
  return value;
}

// Up to `count` pairs into bytes; with `stop_at_zero` a 00 byte is stored and
// ends the reading.
void HexBytes(std::string_view text, uint8_t* bytes, size_t count, bool stop_at_zero) {
  // Nothing separates the pairs and nothing is skipped: a blank counts as a digit 0, so "80 40"
  // reads as 80h, 04h, 00h. The array must have room for `count` bytes. When a zero ends the
  // reading, the bytes after it keep what they held; without that stop, a short text fills the
  // rest with zeros.
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    bytes[i] = HexPair(text, at);
    if (stop_at_zero && bytes[i] == 0) return;
  }
}

// A decimal number and nothing else.
bool Decimal(std::string_view text, uint16_t& value) {
  if (text.empty()) return false;
  uint32_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint32_t>(c - '0');
    // Testing after each digit keeps the number below 65536 before the next multiplication, so 32
    // bits cannot overflow however long the text is. On failure `value` stays unchanged.
    if (number > 0xFFFF) return false;
  }
  value = static_cast<uint16_t>(number);
  return true;
}

// The extension of the name's own last part, upper case.
std::string OwnExtension(std::string_view name) {
  const size_t part = name.find_last_of("\\:/");
  const size_t dot = name.find_last_of('.');
  // A dot before the last separator belongs to a directory: "A.B\FILE" has no extension, while
  // "A.B\out.png" gives "PNG".
  if (dot == std::string_view::npos || (part != std::string_view::npos && dot < part)) return {};
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = runtime::AsciiUpper(c);
  return extension;
}

}  // namespace

GrpDefLoader::GrpDefLoader(platform::ImageSpace& space, runtime::Console& console,
                           runtime::Termination& termination, runtime::StorageSelector& storage,
                           storage::Stream& stream, modules::GraphicData& graphic_data)
    : memory_(space.machine().memory()),
      console_(console),
      termination_(termination),
      storage_(storage),
      stream_(stream),
      graphic_data_(graphic_data),
      line_(space.Reserve(kPrinterLineRoom)) {}

interfaces::GraphicDataRecord& GrpDefLoader::Record() {
  if (graphic_data_.record().IsNil())
    throw platform::MachineFault("graphic definitions loaded before LinkGrp made the record");
  return memory_.At<interfaces::GraphicDataRecord>(graphic_data_.record());
}

void GrpDefLoader::LoadGraphicPatterns(std::string_view name) {
  // Called only for its check, so that a missing record faults before a file is opened.
  Record();
  const std::string path = get_path_ ? get_path_(name, "") : std::string();
  // OpenInput returns true on failure, and it is not tried with an empty path.
  if (path.empty() || stream_.OpenInput(path)) {
    console_.Write(name);
    console_.WriteLine(" not found for graphic definition.");
    return;
  }
  // The block is made once and kept, so a later file is laid over the patterns of an earlier one.
  // It is allocated only after the file has opened, which leaves the record without a block when
  // there is no file.
  if (Record().patterns.IsNil()) {
    platform::FarPtr block = platform::kNil;
    storage_.Allocate(block, interfaces::kPatternsBlockSize);
    if (block.IsNil()) {
      stream_.CloseInput();
      termination_.Halt(kNoPatternsMemoryExitCode);
    }
    // Entries the file leaves out keep their earlier bytes: zero at first.
    memory_.Fill(block, interfaces::kPatternsBlockSize, 0);
    Record().patterns = block;
  }
  std::array<char, kGraphicLineRoom> line{};
  do {
    stream_.ReadLine(line);
    // The line is handled before the terminator is tested, so a last line without a line end still
    // counts.
    if (line[0] != '\0' && line[0] != '*') GraphicLine(line);
  } while (stream_.line_terminator() != storage::kEndOfFile);
  stream_.CloseInput();
}

void GrpDefLoader::GraphicLine(std::span<char> line) {
  const auto scanned = text::ScanLine(line);
  if (!scanned) return;
  const uint16_t n = scanned->number;
  interfaces::GraphicDataRecord& record = Record();
  // The patterns block must exist by now; LoadGraphicPatterns sees to that before it reads the
  // first line.
  auto& patterns = memory_.At<interfaces::GraphicPatterns>(record.patterns);
  const std::string_view key(scanned->key.data(), 2);
  // The range checks keep the writes inside the arrays. Line styles and markers count from 1 and
  // shadings from 0: "LI 3" fills line_styles[2], "SH 3" fills shadings[3]. A number out of range
  // is dropped without a message.
  if (key == "LI" && n >= 1 && n <= interfaces::kLineStyles) {
    HexBytes(scanned->text, patterns.line_styles[n - 1], interfaces::kPatternBytes, true);
  } else if (key == "SH" && n < interfaces::kShadings) {
    HexBytes(scanned->text, patterns.shadings[n], interfaces::kPatternBytes, false);
  } else if (key == "MA" && n >= 1 && n <= interfaces::kMarkers) {
    HexBytes(scanned->text, patterns.markers[n - 1], interfaces::kMarkerBytes, true);
  } else if (key == "GR") {
    std::array<uint16_t, 5> a{};
    text::ScanNumberList(scanned->text, a);
    record.colours[3] = a[0];
    record.colours[2] = a[1];
    record.colours[0] = a[2];
    record.colours[1] = a[3];
  }
}

void GrpDefLoader::FreePrinterDefinition() {
  // Without a record there is nothing to release, so this returns quietly where Record() would
  // throw.
  if (graphic_data_.record().IsNil()) return;
  platform::FarPtr definition = Record().printer_definition;
  interfaces::ReleasePrinterDefinition(
      memory_, definition,
      [this](platform::FarPtr& at, uint16_t size) { storage_.Deallocate(at, size); });
  Record().printer_definition = platform::kNil;
}

bool GrpDefLoader::StoreCode(const std::string& bytes, CodeString& into) {
  // The old bytes go first, so a repeated keyword replaces its earlier text. `into` is then
  // emptied before the allocation, so that a failure does not leave a pointer to released memory.
  if (into.length != 0) storage_.Deallocate(into.bytes, into.length);
  into = CodeString{};
  // The length includes the closing zero: "AB" takes 3 bytes, and an empty text takes 1. A length
  // of 0 therefore means that nothing was stored.
  const auto length = static_cast<uint16_t>(bytes.size() + 1);
  platform::FarPtr at = platform::kNil;
  storage_.Allocate(at, length);
  if (at.IsNil()) {
    out_of_memory_ = true;
    return false;
  }
  auto target = memory_.Bytes(at, length);
  std::copy(bytes.begin(), bytes.end(), target.begin());
  target[bytes.size()] = 0;
  into = CodeString{length, at};
  return true;
}

void GrpDefLoader::BitmapDefinition(std::string_view name, uint16_t device,
                                    PrinterDefinition& definition) {
  std::string header(kBitmapHeaderText);
  // The first '#' and the final blank become line ends, so the header reads "P4", then a comment
  // line that starts with the second '#'.
  header[header.find('#')] = '\n';
  header.back() = '\n';
  // The results of StoreCode are not tested here; LoadPrinterDefinition checks out_of_memory_
  // afterwards.
  StoreCode(std::string(name), definition.name);
  if (device == interfaces::kBitmapFile) StoreCode(header, definition.init);
  definition.device = device;
  definition.height = 8;
  definition.bit_order = 1;
  definition.orientation = 0;
}

bool GrpDefLoader::CodeText(std::string_view text, PrinterDefinition& definition, CodeString& into,
                            uint16_t& next_part) {
  // For example "%1B%[12]A" as the first code text stores part 0 as the bytes 01h 02h and gives
  // the code 1Bh 80h 41h. A literal percent sign has to be written "%25".
  std::string bytes;
  for (size_t at = 0; at < text.size();) {
    const char c = text[at++];
    if (c != '%') {
      bytes += c;
      continue;
    }
    if (at < text.size() && text[at] == '[') {
      const size_t close = text.find(']', at + 1);
      // A part with no end, or a tenth part, has no place: the line is bad.
      if (close == std::string_view::npos || next_part >= interfaces::kPrinterParts) return false;
      std::string part;
      for (char p : text.substr(at + 1, close - at - 1))
        part += p >= '0' && p <= '9' ? static_cast<char>(p - '0') : p;
      // The part is stored before its marker is added, so a marker always refers to a stored part.
      // next_part runs on through the whole file, which gives the parts of different code lines
      // different numbers.
      if (!StoreCode(part, definition.parts[next_part])) return false;
      bytes += static_cast<char>(interfaces::kPartMarker + next_part++);
      at = close + 1;
      continue;
    }
    bytes += static_cast<char>(HexPair(text, at));
  }
  return StoreCode(bytes, into);
}

bool GrpDefLoader::PrinterLine(std::string_view line, PrinterDefinition& definition,
                               uint16_t& next_part) {
  const size_t colon = line.find(':');
  if (line.size() < 2 || colon == std::string_view::npos) return false;
  // Only the first two characters count, so "height:66" is read as HE. A blank after the colon
  // belongs to the value and makes a number fail.
  const std::string key{runtime::AsciiUpper(line[0]), runtime::AsciiUpper(line[1])};
  const std::string_view value = line.substr(colon + 1);
  const char first = value.empty() ? '\0' : runtime::AsciiUpper(value[0]);
  uint16_t number = 0;
  if (key == "NA") return StoreCode(std::string(value), definition.name);
  if (key == "DE") {
    const bool good = Decimal(value, number) && number < 3;
    // A bad device number resets the device to 0, whereas the other keywords keep their earlier
    // value when theirs is bad.
    definition.device = good ? number : 0;
    return good;
  }
  if (key == "HI") {
    if (first != 'L' && first != 'R') return false;
    definition.bit_order = first == 'L' ? 1 : 0;
    return true;
  }
  if (key == "OR") {
    if (first != 'V' && first != 'H') return false;
    definition.orientation = first == 'V' ? 1 : 0;
    return true;
  }
  if (key == "HE" || key == "WI") {
    if (!Decimal(value, number)) return false;
    (key == "HE" ? definition.height : definition.width) = number;
    return true;
  }
  CodeString* code = key == "IN"   ? &definition.init
                     : key == "LI" ? &definition.line
                     : key == "RO" ? &definition.row
                     : key == "TA" ? &definition.tail
                     : key == "NO" ? &definition.end
                                   : nullptr;
  // An unknown keyword fails here and is reported, unlike in the graphic definition file, where it
  // is ignored.
  return code != nullptr && CodeText(value, definition, *code, next_part);
}

void GrpDefLoader::LoadPrinterDefinition(std::string_view name) {
  // The old definition goes first, so every failure below leaves the record with none.
  FreePrinterDefinition();
  platform::FarPtr address = platform::kNil;
  storage_.Allocate(address, sizeof(PrinterDefinition));
  if (address.IsNil()) {
    console_.WriteLine(" insufficient memory for printer definition");
    return;
  }
  // StoreCode and the release go by the lengths in the definition, so these must start at zero or
  // stray addresses would be released.
  memory_.Fill(address, sizeof(PrinterDefinition), 0);
  // Attached before it is filled, so that FreePrinterDefinition can clean up from any later point.
  Record().printer_definition = address;
  auto& definition = memory_.At<PrinterDefinition>(address);
  out_of_memory_ = false;
  const std::string extension = OwnExtension(name);
  if (extension == "PBM" || extension == "PNG") {
    BitmapDefinition(name, extension == "PBM" ? interfaces::kBitmapFile : interfaces::kPngFile,
                     definition);
  } else {
    const std::string path = get_path_ ? get_path_(name, "") : std::string();
    if (path.empty()) {
      FreePrinterDefinition();
      console_.Write(name);
      console_.WriteLine(" not found for printer definition.");
      return;
    }
    if (stream_.OpenInput(path)) {
      FreePrinterDefinition();
      console_.Write("printer definition opening error ");
      console_.WriteLine(path);
      return;
    }
    uint16_t next_part = 0;
    do {
      stream_.ReadLine(line_, kPrinterLineRoom);
      const std::string line = memory_.String(line_, kPrinterLineRoom);
      // `continue` goes on to the loop condition, so a comment or empty line at the end of the
      // file still ends the reading.
      if (line.empty() || line[0] == '*') continue;
      // PrinterLine also returns false when memory runs out; the flag keeps that from being
      // reported as a bad line.
      if (!PrinterLine(line, definition, next_part) && !out_of_memory_) {
        console_.Write("printer definition loading error| ");
        console_.WriteLine(line);
      }
    } while (stream_.line_terminator() != storage::kEndOfFile && !out_of_memory_);
    stream_.CloseInput();
  }
  // Reached by the bitmap definitions as well as by the files. Releasing everything avoids leaving
  // a definition with some of its codes missing.
  if (out_of_memory_) {
    FreePrinterDefinition();
    console_.WriteLine(" insufficient memory for printer definition");
  }
}

}  // namespace qv::definitions
