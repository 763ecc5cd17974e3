/*
 * Loads the file named on the command line and builds the work area that the next program runs on.
 * Enter reads the argument, loads the message file, creates the work area and the import record,
 * and calls Load. There the reader collects columns and an observation chain in the import record,
 * MakeStores opens the stores and FillStores copies the observations into them. After that the
 * record is released and the next program is chained, with the work area and message table left in
 * the loader block.
 */
#include "programs/qv_initiate/qv_initiate.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "dataset/data_set_reader.h"
#include "dataset/directory_search.h"
#include "dataset/import_dispatch.h"
#include "modules/block_stores.h"
#include "modules/program_core.h"
#include "records/program_prefix.h"
#include "records/record_text.h"
#include "runtime/moments.h"
#include "text/conver_token.h"
#include "workarea/qv_data.h"
#include "workarea/qv_definition.h"
#include "workarea/variable_statistics.h"

namespace qv::programs {
namespace {

constexpr uint16_t kImageParagraphs = 0x0800;
constexpr uint8_t kNoMessageFileExitCode = 7;
constexpr uint8_t kFailureExitCode = 1;

constexpr uint16_t kFileNotRead = 1;
constexpr uint16_t kNoStore = 2;
constexpr uint16_t kNothingLoaded = 27;
constexpr uint16_t kDisplayCodes = 49;
constexpr uint16_t kNoMemory = 50;

constexpr std::string_view kDefaultSuccessor = "QvGraph";

// Start values that the first label replaces on both sides. For "Paris", P is 80: above the blank
// (32), so it becomes the highest, and below 254, so it becomes the lowest.
constexpr char kLowestLabelStart[8] = {static_cast<char>(254)};
constexpr char kHighestLabelStart[8] = {' '};

// The first argument of a command tail: a blank- or "/"-delimited word, or a
// quoted string.
std::string FirstArgument(std::string_view tail) {
  std::size_t i = 0;
  while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
  if (i < tail.size() && tail[i] == '"') {
    const std::size_t close = tail.find('"', i + 1);
    // Without a closing quote the rest of the tail is taken. With one blank before "my data.qvx"
    // in quotes, i = 1 and close = 13, so 11 characters are copied.
    return std::string(tail.substr(i + 1, close == std::string_view::npos ? close : close - i - 1));
  }
  std::size_t end = i;
  while (end < tail.size() && tail[end] != ' ' && tail[end] != '\t' && tail[end] != '/' &&
         tail[end] != '\r')
    ++end;
  return std::string(tail.substr(i, end - i));
}

void StartLabelRange(records::VariableDescriptor& descriptor) {
  std::memcpy(descriptor.lowest_label, kLowestLabelStart, 8);
  std::memcpy(descriptor.highest_label, kHighestLabelStart, 8);
}

class QvInitiate : public platform::ProgramImage {
 public:
  // reader_ is built from stores_, definition_, data_ and search_, so they must be declared before
  // it.
  explicit QvInitiate(platform::ImageSpace& space)
      : space_(space),
        memory_(space.machine().memory()),
        core_(space),
        conver_(core_.console),
        stores_(space, core_),
        definition_(space.machine(), core_.storage),
        data_(space.machine(), core_.storage),
        search_(space),
        reader_(space, core_.console, core_.termination, core_.storage, core_.deceiver,
                core_.stream, core_.message, conver_, stores_.chaine, definition_, data_, search_) {
    // A failed start-up leaves no observation chain behind.
    core_.termination.Add([this] {
      // A halt before CreateImportRecord, for a missing message file for instance, finds no record
      // and so no chain to close.
      if (!data_.import_record().IsNil()) stores_.chaine.CloseChain(data_.Get().observations);
    });
  }

  void Enter(platform::Registers&) override {
    records::LoaderBlock& block = core_.deceiver.Block();
    core_.message.set_table(block.message_table);
    // The tail in the program prefix is a length byte followed by the text, hence the + 1 below.
    const uint8_t tail_length =
        memory_.Byte(platform::MakeFar(space_.psp(), records::kPrefixCommandTailOffset));
    argument_ = FirstArgument(memory_.String(
        platform::MakeFar(space_.psp(), records::kPrefixCommandTailOffset + 1), tail_length));

    const std::string message_file = core_.deceiver.PathSearch("QVX", ".MSG");
    if (message_file.empty()) {
      // Spelled out here because the message texts are in the very file that is missing.
      core_.console.WriteLine("No file \"QVX.MSG\" in path!");
      core_.termination.Halt(kNoMessageFileExitCode);
    }
    // The root loader's process opens the message file: the first text put
    // into the heap makes it current, and the file must still be readable
    // through its handle table after that.
    core_.deceiver.SwitchToRoot();
    const platform::FarPtr table = core_.message.LoadMessages(message_file);
    core_.message.set_table(table);
    // Left in the loader block so that the next program shows its messages from the same table.
    block.message_table = table;

    block.work_area = definition_.CreateWorkArea(workarea::kIdentification);
    if (block.work_area.IsNil()) Fail(kNoMemory, "QVX");
    block.import_record = data_.CreateImportRecord();
    if (block.import_record.IsNil()) Fail(kNoMemory, "QVX");
    definition_.Get().message_table = table;
    Load();
    // The stores hold the observations by now. The chain goes before the record, because its
    // handle is a field of that record.
    stores_.chaine.CloseChain(data_.Get().observations);
    data_.FreeImportRecord();

    // An empty field means no successor was chosen, and QvGraph follows. The string stays alive
    // here while ChainProgram reads the view of it.
    const std::string successor = records::FieldText(core_.deceiver.Block().ProgramAfterStartUp);
    core_.deceiver.ChainProgram(successor.empty() ? kDefaultSuccessor
                                                  : std::string_view(successor));
  }

 private:
  [[noreturn]] void Fail(uint16_t n, std::string_view text) {
    core_.message.ShowMessageWith(n, text);
    core_.termination.Halt(kFailureExitCode);
  }

  void Load() {
    if (argument_.empty()) {
      reader_.ShowUsage();
      core_.termination.Halt(kFailureExitCode);
    }
    core_.console.Write(" Load ");
    core_.console.Write(argument_);
    core_.console.WriteLn();
    if (argument_.size() > dataset::kMaxPath) reader_.FailWithUsage(kFileNotRead, argument_);
    reader_.set_file_argument(argument_);

    records::WorkArea& area = definition_.Get();
    area.ListLength = 0;
    area.UsedObservations = 0;
    area.VariableCount = 0;
    area.ObservationCount = 0;
    records::ImportRecord& record = data_.Get();
    dataset::SetCurrentPath(record, argument_);
    const dataset::FileNameParts parts = dataset::SplitFileName(argument_);
    const bool name_wild = dataset::HasWildcard(parts.name);
    // A wildcard in the name can match several names, so the name of each file becomes a generated
    // column; a wildcard extension does the same below.
    dataset::AddGeneratedColumns(record, name_wild, false);

    if (dataset::HasWildcard(parts.extension)) {
      dataset::AddGeneratedColumns(record, false, true);
      record.StayResidentHint = 0;
      // NAME.QVX, when there is one, declares the fields of the files.
      const std::string data_set =
          argument_.substr(0, argument_.size() - parts.extension.size()) + "QVX";
      // For SALES.* the name tried is SALES.QVX. With a wildcard in the name, as in S*.*, there is
      // no single file to look for. It is read before the import so that its declarations are
      // there when the files are read.
      if (!name_wild && !search_.MatchingFiles(data_set).empty()) reader_.ReadDataSet(data_set);
      reader_.ImportPattern(argument_);
    } else if (dataset::ClassifyExtension(parts.extension) == dataset::FileType::kDataSet) {
      // Here a single data set file goes to ReadDataSet, while T*.QVX is read through
      // ImportPattern like other patterns.
      if (name_wild) {
        reader_.ImportPattern(argument_);
      } else {
        reader_.ReadDataSet(argument_);
      }
    } else {
      record.StayResidentHint = 1;
      reader_.ImportPattern(argument_);
    }

    if (area.VariableCount == 0 || area.ObservationCount == 0) {
      core_.message.ShowMessage(kNothingLoaded);
      core_.termination.Halt(kFailureExitCode);
    }
    MakeStores();
    FillStores();
    area.DerivedCount = 0;
    ReadDisplayCodes();
  }

  // Gives back a block that is not nil or does not return: 70000 bytes, for one, skips the heap
  // call and ends in Fail.
  platform::FarPtr Allocate(uint32_t size, std::string_view what) {
    platform::FarPtr block;
    // A size beyond one heap block is as much a failure as an empty heap.
    if (size <= 0xFFFF) core_.storage.Allocate(block, static_cast<uint16_t>(size));
    if (block.IsNil()) Fail(kNoMemory, what);
    return block;
  }

  void MakeStores() {
    records::WorkArea& area = definition_.Get();
    records::ImportRecord& record = data_.Get();
    // The store's window is DescriptorWindow itself: after FetchItem, reading or writing
    // descriptor works on the fetched item. So each fetch must come before the write meant for it.
    const platform::FarPtr window =
        definition_.work_area().Plus(offsetof(records::WorkArea, DescriptorWindow));
    if (stores_.escalier.OpenEscalier(area.RelationStore, sizeof(records::VariableDescriptor),
                                      static_cast<uint16_t>(area.VariableCount + 1), window, 1))
      Fail(kNoStore, "Relation");
    records::VariableDescriptor& descriptor = area.DescriptorWindow;
    const auto generated = [&](uint16_t column, std::string_view name) {
      if (column == 0) return;
      stores_.escalier.FetchItem(area.RelationStore, column);
      descriptor = records::VariableDescriptor{};
      records::SetFieldText(descriptor.name, name);
      // Label numbers lie above kLabelBase: column 2 gets kLabelBase + 2, which FillStores turns
      // into slot 1.
      descriptor.number = static_cast<uint16_t>(records::kLabelBase + column);
      descriptor.label = 1;
      StartLabelRange(descriptor);
    };
    generated(record.NameColumn, "$name");
    generated(record.ExtentColumn, "$extent");

    // Columns from the files follow the generated ones: with two generated, the first node becomes
    // column 3.
    uint16_t column = record.generated_columns;
    while (!record.columns.IsNil()) {
      platform::FarPtr node = record.columns;
      const records::ColumnNode& column_node = memory_.At<records::ColumnNode>(node);
      // Nodes past VariableCount are not stored but are still freed below.
      if (++column <= area.VariableCount) {
        stores_.escalier.FetchItem(area.RelationStore, column);
        descriptor = column_node.descriptor;
        if (descriptor.label) {
          StartLabelRange(descriptor);
        } else {
          workarea::ClearStatistics(descriptor);
        }
      }
      record.columns = column_node.next;
      core_.storage.Deallocate(node, sizeof(records::ColumnNode));
    }

    // One word per observation, so more than 32767 of them exceed 65535 bytes and end in Fail.
    area.ObservationMap = Allocate(2u * area.ObservationCount, "QVX");
    // With no labels LabelStore is not opened, which is why FillStores tests it for nil.
    if (area.LabelCount > 0) {
      area.LabelValues = Allocate(8u * area.LabelCount, "QVX");
      if (stores_.escalier.OpenEscalier(area.LabelStore, static_cast<uint16_t>(8 * area.LabelCount),
                                        area.ObservationCount, area.LabelValues, 1))
        Fail(kNoStore, "Label");
    }
    // One slot more than the numeric variables need, so the size is never 0: 3 variables give 16
    // bytes, none gives 4.
    const uint32_t values_size = 4u * (area.NumericCount + 1u);
    area.ObservationValues = Allocate(values_size, "Data");
    if (stores_.escalier.OpenEscalier(area.DataStore, static_cast<uint16_t>(values_size),
                                      area.ObservationCount, area.ObservationValues, 1))
      Fail(kNoStore, "Data");
  }

  // One pass over the observations. The descriptors are read once before it
  // and written back once after it: the relation store holds one page, so
  // fetching a descriptor per cell would swap a page per cell.
  void FillStores() {
    records::WorkArea& area = definition_.Get();
    records::ImportRecord& record = data_.Get();
    records::VariableDescriptor& window = area.DescriptorWindow;
    std::vector<records::VariableDescriptor> descriptors(area.VariableCount);
    std::vector<runtime::Moments> moments(area.VariableCount);
    for (uint16_t k = 1; k <= area.VariableCount; ++k) {
      stores_.escalier.FetchItem(area.RelationStore, k);
      descriptors[k - 1] = window;
    }
    stores_.chaine.FirstRecord(record.observations);
    for (uint16_t i = 1; i <= area.ObservationCount; ++i) {
      // The map starts as the identity: entry i holds i, at byte 2 × (i − 1).
      memory_.SetWord(area.ObservationMap.Plus(static_cast<uint16_t>(2 * (i - 1))), i);
      // Both windows must belong to observation i before its cells are written into them.
      if (!area.LabelStore.IsNil()) stores_.escalier.FetchItem(area.LabelStore, i);
      stores_.escalier.FetchItem(area.DataStore, i);
      for (uint16_t k = 1; k <= area.VariableCount; ++k) {
        records::VariableDescriptor& descriptor = descriptors[k - 1];
        const records::DataCell& cell = record.current_observation[k - 1];
        // A number outside the windows (a column whose kind was never
        // decided) is left out rather than written past them.
        const uint16_t number = descriptor.number;
        const bool label = number > records::kLabelBase;
        // With 2 labels and 3 numeric variables, kLabelBase + 1 to + 2 and 1 to 3 pass; everything
        // else is skipped.
        if (label ? number - records::kLabelBase > area.LabelCount
                  : number == 0 || number > area.NumericCount)
          continue;
        if (label) {
          const auto slot = static_cast<uint16_t>(number - records::kLabelBase - 1);
          memory_.At<records::DataCell>(area.LabelValues.Plus(static_cast<uint16_t>(8 * slot))) =
              cell;
          // Two separate tests, not an else: the first label has to set both ends.
          if (std::memcmp(cell.bytes, descriptor.highest_label, 8) > 0)
            std::memcpy(descriptor.highest_label, cell.bytes, 8);
          if (std::memcmp(cell.bytes, descriptor.lowest_label, 8) < 0)
            std::memcpy(descriptor.lowest_label, cell.bytes, 8);
        } else {
          const float value = records::RealOf(cell);
          memory_.SetDoubleWord(
              area.ObservationValues.Plus(static_cast<uint16_t>(4 * (number - 1))),
              std::bit_cast<uint32_t>(value));
          moments[k - 1].Add(value);
        }
      }
      stores_.chaine.NextRecord(record.observations);
    }
    for (uint16_t k = 1; k <= area.VariableCount; ++k) {
      stores_.escalier.FetchItem(area.RelationStore, k);
      window = descriptors[k - 1];
      // Worked out after the copy into the window, which would otherwise overwrite the statistics.
      if (!window.label) workarea::SetStatistics(window, moments[k - 1]);
    }
  }

  void ReadDisplayCodes() {
    records::WorkArea& area = definition_.Get();
    const std::string text = records::MessageString(memory_, core_.message.table(), kDisplayCodes);
    std::array<int16_t, records::kDisplayCodes> codes{};
    const uint16_t read = conver_.ScanIntegers(text, codes);
    // Entries the message does not give keep their own index: a text with just 5 and 7 yields 5,
    // 7, 2, 3 and so on.
    for (uint16_t j = 0; j < records::kDisplayCodes; ++j)
      area.DisplayCodeTable[j] = j < read ? static_cast<uint16_t>(codes[j]) : j;
  }

  platform::ImageSpace& space_;
  platform::Memory& memory_;
  modules::ProgramCore core_;
  text::ConverToken conver_;
  modules::BlockStores stores_;
  workarea::QvDefinition definition_;
  workarea::QvData data_;
  dataset::DirectorySearch search_;
  dataset::DataSetReader reader_;
  std::string argument_;  // the file argument
};

}  // namespace

platform::ImageDescription QvInitiateImage() {
  return platform::DescribeImage<QvInitiate>("QvInitiate", "QVINITIA.EXE", kImageParagraphs);
}

}  // namespace qv::programs
