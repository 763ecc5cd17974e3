/*
 * Runs a screen definition file, a script of one command per line, against the screen library.
 * LoadScreenDefinition opens a table of saved screens, then passes each line to Carry, which acts
 * on its two-letter key until QU or the end of the file. SA lines store the current screen image
 * through SaveScreen. The image, its size, the table and the attributes all sit in the shared
 * screen definition record, which must exist before loading.
 */
#include "definitions/de_fi_loader.h"

#include <algorithm>
#include <array>
#include <string>

#include "text/line_scan.h"

namespace qv::definitions {
namespace {

constexpr size_t kLineRoom = 256;  // 255 characters and the NUL
constexpr char kComment = '*';
constexpr uint16_t kArguments = 6;
constexpr uint16_t kAttributes = 4;

using Key = std::array<char, 2>;

}  // namespace

DeFiLoader::DeFiLoader(platform::ImageSpace& space, runtime::Console& console,
                       runtime::Termination& termination, runtime::StorageSelector& storage,
                       storage::Stream& stream, storage::ESCALIER& escalier,
                       modules::ScreenDefinition& screen_definition, modules::ANSM& ansm)
    : memory_(space.machine().memory()),
      console_(console),
      termination_(termination),
      storage_(storage),
      stream_(stream),
      escalier_(escalier),
      screen_definition_(screen_definition),
      ansm_(ansm) {}

interfaces::ScreenDefinitionRecord& DeFiLoader::Record() {
  return memory_.At<interfaces::ScreenDefinitionRecord>(screen_definition_.screen_record());
}

void DeFiLoader::OpenScreenTable(uint16_t screen_count) {
  // A table left by an earlier load is released, not dropped.
  CloseScreenTable(Record().screen_table);
  ansm_.ScreenTableReplaced();
  interfaces::ScreenDefinitionRecord& record = Record();
  // TRUE means failure. The table works through a single slot, the record's screen image, which
  // SaveScreen has to allow for.
  if (escalier_.OpenEscalier(record.screen_table, record.image_size, screen_count,
                             record.screen_image, 1)) {
    console_.WriteLine(kOpenTableError);
    // A header left without items is no table: the record shows none.
    if (!Record().screen_table.IsNil()) escalier_.QuitEscalier(Record().screen_table);
  }
}

void DeFiLoader::LoadScreenDefinition(std::string_view file_name, uint16_t screen_count) {
  OpenScreenTable(screen_count);
  // An empty name still leaves a new, open table behind.
  if (file_name.empty()) return;
  if (stream_.OpenInput(file_name)) {
    console_.Write("screen difinition file ");
    console_.Write(file_name);
    console_.WriteLine(" not found.");
    termination_.Halt(kNoScreenFileExitCode);
  }
  std::array<char, kLineRoom> line{};
  // The terminator is tested after the line is carried out, so a last line that ends with the file
  // instead of a line end still counts.
  do {
    stream_.ReadLine(line);
    if (!Carry(line)) break;
  } while (stream_.line_terminator() != storage::kEndOfFile);
  stream_.CloseInput();
}

bool DeFiLoader::Carry(std::span<char> line) {
  if (line[0] == kComment) return true;
  const auto scanned = text::ScanLine(line);
  if (!scanned) return true;
  const Key key = scanned->key;
  const uint16_t n = scanned->number;
  // Numbers the line does not give start out as 0.
  std::array<uint16_t, kArguments> a{};
  text::ScanNumberList(std::span<const char>(scanned->text.data(), scanned->text.size()), a);
  if (key == Key{'F', 'M'}) {
    ansm_.DefineField(n, a[0], a[1], a[2], a[3], a[4], a[5]);
  } else if (key == Key{'M', 'E'}) {
    ansm_.SetLine(scanned->text, n != 0 ? 1 : 0);
  } else if (key == Key{'P', 'U'}) {
    ansm_.PutFieldText(n, scanned->text);
  } else if (key == Key{'C', 'U'}) {
    ansm_.SetFieldCursor(n, a[0], a[1]);
  } else if (key == Key{'R', 'E'}) {
    ansm_.SelectScreen(n);
  } else if (key == Key{'S', 'A'}) {
    SaveScreen(n);
  } else if (key == Key{'A', 'T'}) {
    interfaces::ScreenDefinitionRecord& record = Record();
    // The line's number says how many attributes to set: 2 sets the first two and keeps the
    // others, and 9 is held to 4, the size of the loop's limit.
    for (uint16_t k = 0; k < std::min(n, kAttributes); ++k) record.attributes[k] = a[k];
  } else if (key == Key{'Q', 'U'}) {
    return false;
  }
  return true;
}

// Failures are only reported on the console, so loading goes on after them. Without memory for the
// copy it returns before the table is touched; after that, both outcomes reach the Deallocate,
// which needs the size used to allocate.
void DeFiLoader::SaveScreen(uint16_t n) {
  const interfaces::ScreenDefinitionRecord& record = Record();
  const uint16_t size = record.image_size;
  const platform::FarPtr image = record.screen_image;
  const platform::FarPtr table = record.screen_table;
  platform::FarPtr copy = platform::kNil;
  storage_.Allocate(copy, size);
  if (copy.IsNil()) {
    console_.WriteLine(kSaveError);
    return;
  }
  ansm_.CopyBytes(copy, image, size);
  // The item comes into the slot, which is the screen image itself: the
  // copy is written over it and the slot emptied into the table.
  if (escalier_.FetchItem(table, n) != 1) {
    console_.WriteLine(kSaveError);
  } else {
    ansm_.CopyBytes(image, copy, size);
    escalier_.FetchItem(table, 0);
    ansm_.ScreenTableReplaced();
  }
  storage_.Deallocate(copy, size);
}

// Accepts NIL, so closing before the first load does nothing. The pointer is passed by reference
// so that the caller's own variable is updated; a caller holding a second copy must update that
// one itself, as ChartSet::EndChart does.
void DeFiLoader::CloseScreenTable(platform::FarPtr& screen_table) {
  if (screen_table.IsNil()) return;
  if (escalier_.QuitEscalier(screen_table)) console_.WriteLine(kQuitTableError);
}

}  // namespace qv::definitions
