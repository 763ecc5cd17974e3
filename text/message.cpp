/*
 * Reads a message file line by line into a heap table of text pointers, and writes single entries
 * of such a table to the console. LoadMessageTable drives the load: ScanLine splits each line, and
 * TableBuilder holds the count, the table and the shared default text until the finished pointer
 * is handed out. Both Message loaders only return that pointer, so set_table must be called before
 * ShowMessage or ShowMessageWith can find a text.
 */
#include "text/message.h"

#include <algorithm>
#include <array>

#include "text/line_scan.h"

namespace qv::text {

namespace {

constexpr std::size_t kLineRoom = 256;  // 255 characters and the NUL
constexpr char kComment = '*';

// A heap block holding the text and its NUL; NIL when the heap has no room.
platform::FarPtr NewText(platform::Memory& memory, runtime::StorageSelector& heap,
                         std::string_view text) {
  platform::FarPtr block;
  heap.Allocate(block, static_cast<uint16_t>(text.size() + 1));
  if (!block.IsNil())
    memory.SetString(block, std::string(text), static_cast<uint32_t>(text.size() + 1));
  return block;
}

void FreeText(platform::Memory& memory, runtime::StorageSelector& heap, platform::FarPtr block) {
  // The block's size is not kept anywhere, so it is worked out again from the NUL: a text of 5
  // characters gives back the 6 bytes NewText took.
  const auto length = memory.String(block, kLineRoom).size();
  heap.Deallocate(block, static_cast<uint16_t>(length + 1));
}

// Loading state: the table is made at the first "ME" line.
class TableBuilder {
 public:
  TableBuilder(platform::Memory& memory, runtime::StorageSelector& heap, MissingMessages missing)
      : memory_(memory), heap_(heap), missing_(missing) {}

  bool made() const { return !table_.IsNil(); }
  platform::FarPtr table() const { return table_; }

  // The cap keeps the table's byte size within 16 bits: 16383 entries need 4 x 16383 + 2 = 65534
  // bytes.
  void SetCount(uint16_t count) { count_ = std::min(count, kMaxMessageCount); }

  // False when the heap has no room for the table.
  bool Make() {
    // Reached without a "TO" line and also after "TO 0".
    if (count_ == 0) count_ = kDefaultMessageCount;
    heap_.Allocate(table_, static_cast<uint16_t>(sizeof(records::MessageTable) + 4u * count_));
    if (table_.IsNil()) return false;
    if (missing_ == MissingMessages::kDefaultText)
      default_ = NewText(memory_, heap_, kNoMessageText);
    memory_.At<records::MessageTable>(table_).count = count_;
    // Each entry needs a defined pointer before the first SetText, because SetText and Discard
    // read the old one to decide what to free.
    for (uint16_t n = 1; n <= count_; ++n)
      memory_.SetPointer(records::MessageEntryCell(table_, n), default_);
    return true;
  }

  // Frees the table and every text in it.
  void Discard() {
    if (table_.IsNil()) return;
    for (uint16_t n = 1; n <= count_; ++n) {
      const platform::FarPtr text = memory_.Pointer(records::MessageEntryCell(table_, n));
      // Many entries may share the default block, so it is passed over here and freed once after
      // the loop.
      if (!text.IsNil() && text != default_) FreeText(memory_, heap_, text);
    }
    if (!default_.IsNil()) FreeText(memory_, heap_, default_);
    heap_.Deallocate(table_, static_cast<uint16_t>(sizeof(records::MessageTable) + 4u * count_));
    table_ = platform::kNil;
  }

  void SetText(uint16_t n, std::string_view text) {
    if (n == 0 || n > count_) return;
    // The new text is stored before the earlier one is freed, so when the heap is full the entry
    // keeps what it had.
    const platform::FarPtr block = NewText(memory_, heap_, text);
    if (block.IsNil()) return;
    const platform::FarPtr cell = records::MessageEntryCell(table_, n);
    const platform::FarPtr earlier = memory_.Pointer(cell);
    if (!earlier.IsNil() && earlier != default_) FreeText(memory_, heap_, earlier);
    memory_.SetPointer(cell, block);
  }

 private:
  platform::Memory& memory_;
  runtime::StorageSelector& heap_;
  MissingMessages missing_;
  uint16_t count_ = 0;
  platform::FarPtr table_;
  platform::FarPtr default_;
};

}  // namespace

platform::FarPtr LoadMessageTable(platform::Memory& memory, storage::Stream& stream,
                                  runtime::StorageSelector& heap, runtime::Console& console,
                                  std::string_view file_name, MissingMessages missing) {
  // A true result means the open failed; nothing has been allocated yet.
  if (stream.OpenInput(file_name)) {
    console.Write(kNoMessageFileText);
    return platform::kNil;
  }
  TableBuilder builder(memory, heap, missing);
  std::array<char, kLineRoom> line{};
  do {
    stream.ReadLine(line);
    // In this do-while, continue goes on to the end-of-file test, so a skipped last line still
    // ends the loop.
    if (line[0] == kComment) continue;
    const auto scanned = ScanLine(line);
    if (!scanned) continue;
    if (scanned->key == std::array<char, 2>{'T', 'O'}) {
      // Once the table exists its count must stay fixed, since Discard computes the size to free
      // from it.
      if (!builder.made()) builder.SetCount(scanned->number);
    } else if (scanned->key == std::array<char, 2>{'M', 'E'}) {
      // Without room for the table the loop is left by break, not return, so that the stream is
      // still closed; the result is then NIL.
      if (!builder.made() && !builder.Make()) break;
      builder.SetText(scanned->number, scanned->text);
    }
  } while (stream.line_terminator() != storage::kEndOfFile);
  const bool failed = stream.input_error() != 0;
  stream.CloseInput();
  if (failed) {
    // A file that breaks off is not taken for a short one.
    builder.Discard();
    console.Write(kNoMessageFileText);
  }
  return builder.table();
}

std::string InsertParameter(std::string_view text, std::string_view parameter, std::size_t room) {
  std::string result(text);
  const auto marker = result.find("||");
  if (marker == std::string::npos) {
    result.append(parameter);
  } else {
    // Only the first marker is replaced: "File || missing" with "A" gives "File A missing".
    result.replace(marker, 2, parameter);
  }
  // The cut comes after the insertion, so a long parameter pushes the end of the text out.
  if (result.size() > room) result.resize(room);
  return result;
}

Message::Message(platform::ImageSpace& space, storage::Stream& stream,
                 runtime::StorageSelector& heap, runtime::Console& console)
    : memory_(space.machine().memory()), stream_(stream), heap_(heap), console_(console) {}

platform::FarPtr Message::LoadMessages(std::string_view file_name) {
  return LoadMessageTable(memory_, stream_, heap_, console_, file_name,
                          MissingMessages::kDefaultText);
}

platform::FarPtr Message::LoadChartMessages(std::string_view file_name) {
  return LoadMessageTable(memory_, stream_, heap_, console_, file_name, MissingMessages::kNil);
}

void Message::ShowMessage(uint16_t n) {
  if (n == 0 || n > records::MessageCount(memory_, table_)) return;
  console_.Write(records::MessageString(memory_, table_, n));
  console_.WriteLn();
}

void Message::ShowMessageWith(uint16_t n, std::string_view parameter) {
  if (n == 0 || n > records::MessageCount(memory_, table_)) return;
  console_.Write(InsertParameter(records::MessageString(memory_, table_, n), parameter));
  console_.WriteLn();
}

}  // namespace qv::text
