/*
 * Imports dBASE and FoxPro tables by turning the wanted fields into map entries and then reading
 * the records through that map. ReadHeader has to succeed first, because ReadRows depends on the
 * counts and lengths it stores and on the filled map_. ReadRows copies a record from the block
 * window into the frame's line buffer, and ReadRecord cuts the cells out of that buffer at the
 * places the map gives. Close releases the map and the window.
 */
#include "converters/dbf_reader.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>

#include "text/real_text.h"

namespace qv::converters {

namespace {

constexpr uint16_t kDescriptorSize = 32;
constexpr uint8_t kDescriptorEnd = 0x0D;
constexpr uint16_t kNameField = 11;
constexpr uint16_t kTypeOffset = 11;
constexpr uint16_t kLengthOffset = 16;
constexpr uint16_t kStoredPlaceOffset = 21;
constexpr uint16_t kStoredLengthOffset = 23;
constexpr uint16_t kMemoKept = 8;
constexpr uint8_t kLevelMask = 0x07;
constexpr uint8_t kLevelSeven = 4;  // dBASE 7: 48-byte descriptors
constexpr double kCurrencyUnit = 10000.0;

bool IsFoxPro(uint8_t version) { return version >= 0x30 && version <= 0x32; }

// How a field is read; nothing for a field that is left out.
std::optional<DbfForm> FormOf(char type, uint8_t length, bool foxpro) {
  // FoxPro's own types are settled first, by letter and exact length; what breaks out of this
  // switch goes on to the plain dBASE rules. So an M of length 10 becomes text, while one of
  // length 4 is left out.
  if (foxpro) {
    switch (type) {
      case 'I':
        if (length == 4) return kInteger;
        return std::nullopt;
      case 'B':
        if (length == 8) return kDouble;
        return std::nullopt;
      case 'Y':
        if (length == 8) return kCurrency;
        return std::nullopt;
      case '0':
      case 'T':
      case 'G':
      case 'P':
      case 'W':
      case 'Q':
        return std::nullopt;
      case 'M':
        if (length == 4) return std::nullopt;  // a binary memo pointer
        break;
      default:
        break;
    }
  }
  switch (type) {
    case 'C':
    case 'D':
    case 'L':
    case 'M':
      return kText;
    default:
      return kScanned;
  }
}

// The kind a field declares: labels, numbers, or undecided (0).
char KindOf(char type, DbfForm form) {
  if (form == kText) return '@';
  if (type == 'N' || form != kScanned) return '#';
  return 0;
}

// A later file's field of this kind may feed a column declared so.
bool KindAgrees(char kind, char declared) {
  // An undecided field agrees with any column. A label field is turned away only by '#', a number
  // field only by '@', so a column declared neither way takes both.
  return kind == 0 || (kind == '@' ? declared != '#' : declared != '@');
}

}  // namespace

DbfReader::DbfReader(ConverterFrame& frame, const ReaderLinks& links)
    : frame_(frame),
      conver_(links.conver),
      window_(links.space, links.files),
      map_(frame.memory(), frame.storage()) {}

bool DbfReader::Open(std::string_view path) { return window_.Open(path); }

void DbfReader::Close() {
  map_.Free();
  window_.Close();
}

uint16_t DbfReader::FieldCount() {
  // The file header fills the first 32 bytes, so one slot is taken off: a header length of 97
  // gives 97 / 32 = 3 slots and 2 fields. A length below 64 gives no fields, which ReadHeader
  // refuses.
  const uint32_t by_length = header_length_ / kDescriptorSize;
  uint32_t fields = by_length > 0 ? by_length - 1 : 0;
  for (uint32_t i = 1; i <= fields; ++i) {
    // Beyond the window: more fields than the reader provides for.
    if (i > kMaxDbfFields) return static_cast<uint16_t>(kMaxDbfFields + 1);
    const platform::FarPtr descriptor = window_.Bytes(i * kDescriptorSize, 1);
    if (descriptor.IsNil()) return 0;
    if (frame_.memory().Byte(descriptor) == kDescriptorEnd) fields = i - 1;
  }
  return static_cast<uint16_t>(fields);
}

// Returns false when the map is ready, and true when a message was shown and the file is not to be
// read. The code after RefuseHeader relies on that call not returning, since it goes on to use the
// very pointer or count that was found bad.
bool DbfReader::ReadHeader() {
  platform::Memory& memory = frame_.memory();
  const platform::FarPtr header = window_.Bytes(0, kDescriptorSize);
  if (header.IsNil()) frame_.RefuseHeader();
  const uint8_t version = memory.Byte(header);
  if ((version & kLevelMask) == kLevelSeven) frame_.RefuseHeader();
  foxpro_ = IsFoxPro(version);
  record_count_ = memory.DoubleWord(header.Plus(4));
  header_length_ = memory.Word(header.Plus(8));
  record_length_ = memory.Word(header.Plus(10));
  const uint16_t fields = FieldCount();
  if (fields == 0 || fields > kMaxDbfFields || record_length_ == 0 ||
      record_length_ > kMaxDbfRecord)
    frame_.RefuseHeader();
  frame_.AllocateMap(map_, fields);

  uint32_t running_place = 1;  // after the deletion flag
  for (uint16_t i = 1; i <= fields; ++i) {
    const platform::FarPtr descriptor = window_.Bytes(i * kDescriptorSize, kDescriptorSize);
    if (descriptor.IsNil()) frame_.RefuseHeader();
    const auto name_bytes = memory.Bytes(descriptor, kNameField);
    const std::span<const char> name_field(reinterpret_cast<const char*>(name_bytes.data()),
                                           kNameField);
    std::array<text::Word, 1> word{};
    conver_.ScanWords(name_field, word);
    char name[8];
    std::memcpy(name, word[0].data(), sizeof name);
    const char type = static_cast<char>(memory.Byte(descriptor.Plus(kTypeOffset)));
    const uint8_t field_length = memory.Byte(descriptor.Plus(kLengthOffset));
    const uint16_t stored_place = memory.Word(descriptor.Plus(kStoredPlaceOffset));
    const uint16_t stored_length = memory.Word(descriptor.Plus(kStoredLengthOffset));
    const std::optional<DbfForm> form = FormOf(type, field_length, foxpro_);
    // Advanced before any field is skipped, because a field left out still takes up its bytes in
    // the record.
    running_place += field_length;
    // A field without a name, or without a value to import, is left out.
    if (name[0] == '\0' || !form) continue;

    const char field_kind = KindOf(type, *form);
    const uint16_t position = frame_.FindColumn(name);
    DbfColumn entry{};
    char kind = field_kind;
    if (frame_.first_file()) {
      if (position != 0) {
        frame_.message().ShowMessage(kRepeatedMessage);
        return true;
      }
      entry.column = frame_.AddColumn(name, field_kind);
    } else {
      if (position == 0) continue;
      kind = frame_.DeclaredKind(position);
      if (!KindAgrees(field_kind, kind)) {
        frame_.message().ShowMessageWith(kDisagreeMessage, frame_.path());
        return true;
      }
      entry.column = frame_.AcceptColumn(position);
    }
    // With fields of 10 and 5 bytes, running_place goes 1, 11, 16, so the second field starts at
    // 16 - 5 = 11. A stored place of 0 means this computed place is used with the one-byte length;
    // a stored place that matches brings its own two-byte length.
    const uint32_t place = running_place - field_length;
    if (stored_place == 0) {
      entry.place = static_cast<uint16_t>(place);
      entry.length = field_length;
    } else if (stored_place == place) {
      entry.place = stored_place;
      entry.length = stored_length;
    } else {
      // The field's place is not known: the file cannot be read.
      frame_.message().ShowMessageWith(
          kDisagreeMessage,
          std::string_view(name_field.data(), strnlen(name_field.data(), name_field.size())));
      return true;
    }
    // The text form takes a field's first 8 characters, so a longer memo field is narrowed to its
    // last 8 beforehand: length 10 at place 20 becomes length 8 at place 22.
    if (type == 'M' && entry.length > kMemoKept) {
      entry.place = static_cast<uint16_t>(entry.place + entry.length - kMemoKept);
      entry.length = kMemoKept;
    }
    // Added in 32 bits, so that a large place plus length cannot wrap round and pass. ReadRecord
    // slices the line buffer on the strength of this test.
    if (static_cast<uint32_t>(entry.place) + entry.length > record_length_) frame_.RefuseHeader();
    // A text field is one whose column is declared for labels.
    entry.form = *form == kText || *form == kScanned ? (kind == '@' ? kText : kScanned) : *form;
    // Fields skipped above are never set here; ReadRecord relies on their entries having column 0.
    map_.Set(i, entry);
  }
  return false;
}

bool DbfReader::BinaryCell(const DbfColumn& entry, std::span<const char> field,
                           records::DataCell& cell) {
  double value = 0;
  if (entry.form == kInteger) {
    int32_t integer;
    std::memcpy(&integer, field.data(), sizeof integer);
    value = integer;
  } else if (entry.form == kDouble) {
    std::memcpy(&value, field.data(), sizeof value);
  } else {
    int64_t units;
    std::memcpy(&units, field.data(), sizeof units);
    value = static_cast<double>(units) / kCurrencyUnit;
  }
  // As worksheet numbers: too large (or not a number) for a REAL, or beyond
  // the package's decimal exponents, refuses the record; too small for a
  // normal REAL is 0.0.
  const double magnitude = std::fabs(value);
  const float real = magnitude < FLT_MIN ? 0.0f : static_cast<float>(value);
  // The comparison is negated because any comparison with NaN is false, so NaN is refused here
  // too.
  if (!(magnitude <= FLT_MAX) || !text::InPackageRange(real)) return false;
  cell = records::NumberCell(real);
  return true;
}

void DbfReader::ReadRecord() {
  const std::span<char> line = frame_.Line();
  bool complete = true;
  for (uint16_t i = 1; i <= map_.count(); ++i) {
    const DbfColumn entry = map_.Get(i);
    if (entry.column == 0) continue;
    const std::span<const char> field = line.subspan(entry.place, entry.length);
    records::DataCell cell{};
    switch (entry.form) {
      case kText:
        std::memcpy(cell.bytes, field.data(),
                    std::min<std::size_t>(field.size(), sizeof cell.bytes));
        break;
      case kScanned:
        // A blank number field: the record has no value for it.
        if (conver_.ScanTokens(field, std::span(&cell, 1)) == 0 || conver_.out_of_range())
          complete = false;
        break;
      default:
        if (!BinaryCell(entry, field, cell)) complete = false;
        break;
    }
    frame_.WriteCell(entry.column, cell);
  }
  // A value that cannot be read does not stop the loop: the other cells are still written, and
  // FinishRow learns from complete that the row has a gap. If it throws, the observation is not
  // counted.
  frame_.FinishRow(complete);
  frame_.AddObservations(1);
}

void DbfReader::ReadRows() {
  platform::Memory& memory = frame_.memory();
  uint32_t offset = header_length_;
  // The offset advances in the loop header, so a record passed over with continue is still stepped
  // across. With a header of 97 bytes and records of 16, the third starts at 97 + 2 * 16 = 129.
  for (uint32_t k = 0; k < record_count_; ++k, offset += record_length_) {
    const platform::FarPtr record = window_.Bytes(offset, record_length_);
    if (record.IsNil() || memory.Byte(record) == 0) return;
    memory.Copy(frame_.LineAddress(), record, record_length_);
    memory.SetByte(frame_.LineAddress().Plus(record_length_), 0);
    // Tested before RoomForRow and NextRecord, so a deleted record needs no room and moves no
    // position.
    if (memory.Byte(record) == '*') continue;
    if (!frame_.RoomForRow()) return;
    frame_.NextRecord();
    try {
      ReadRecord();
    } catch (const RowRejected& rejection) {
      if (rejection.code == kStructuralFault) {
        frame_.console().Write("???? ");
        frame_.console().WriteLine(memory.String(frame_.LineAddress(), kMaxDbfRecord + 1));
      }
      // Takes back the NextRecord above, so that a rejected record leaves no row behind.
      frame_.PreviousRecord();
    }
  }
}

}  // namespace qv::converters
