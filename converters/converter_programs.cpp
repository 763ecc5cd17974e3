/*
 * Builds the program images of the five import converters from one template that differs only in
 * the reader class, the program name and the way a repeated column name is reported. An image's
 * factory constructs the linked modules, then the frame over them, then the reader over the frame.
 * Entering the program hands the reader to the frame's Run, which drives it file by file and does
 * not return.
 */
#include "converters/converter_programs.h"

#include <memory>
#include <string>

#include "converters/converter_frame.h"
#include "converters/csv_reader.h"
#include "converters/dbf_reader.h"
#include "converters/dif_reader.h"
#include "converters/sylk_reader.h"
#include "converters/wks_reader.h"
#include "dataset/directory_search.h"
#include "modules/block_stores.h"
#include "modules/program_core.h"
#include "modules/screen_definition.h"
#include "text/conver_token.h"
#include "workarea/qv_data.h"
#include "workarea/qv_definition.h"

namespace qv::converters {
namespace {

constexpr uint16_t kImageParagraphs = 0x0400;

// A converter: the modules it links, in import order, and its reader.
template <class Reader>
class ConverterProgram : public platform::ProgramImage {
 public:
  ConverterProgram(platform::ImageSpace& space, RepeatReport repeat_report)
      : core_(space),
        conver_(core_.console),
        stores_(space, core_),
        data_(space.machine(), core_.storage),
        definition_(space.machine(), core_.storage),
        screen_(space),
        search_(space),
        frame_(space, core_.console, core_.termination, core_.deceiver, core_.storage,
               stores_.chaine, stores_.dxmanager, core_.message, data_, definition_, search_,
               repeat_report),
        reader_(frame_, ReaderLinks{space, core_.files, core_.stream, conver_}) {}

  // Run ends the program itself, resident or with an exit code, so nothing placed after this call
  // would execute.
  void Enter(platform::Registers&) override { frame_.Run(reader_); }

 private:
  // Members are constructed in the order declared here, which is the import order. Each one takes
  // references to earlier ones, so core_ must stay first and reader_ last.
  modules::ProgramCore core_;
  text::ConverToken conver_;
  modules::BlockStores stores_;
  workarea::QvData data_;
  workarea::QvDefinition definition_;
  modules::ScreenDefinition screen_;
  dataset::DirectorySearch search_;
  ConverterFrame frame_;
  Reader reader_;
};

template <class Reader>
platform::ImageDescription Describe(const char* name, RepeatReport repeat_report) {
  // The report choice is captured by value, because the factory can run after Describe has
  // returned.
  return {name, std::string(name) + ".EXE", kImageParagraphs,
          [repeat_report](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
            return std::make_unique<ConverterProgram<Reader>>(space, repeat_report);
          }};
}

}  // namespace

platform::ImageDescription QvDifImage() {
  return Describe<DifReader>("QVDIF", RepeatReport::kWithoutArgument);
}
platform::ImageDescription QvWksImage() {
  return Describe<WksReader>("QVWKS", RepeatReport::kWithPath);
}
platform::ImageDescription QvDbfImage() {
  return Describe<DbfReader>("QVDBF", RepeatReport::kWithoutArgument);
}
platform::ImageDescription QvSylkImage() {
  return Describe<SylkReader>("QVSYLK", RepeatReport::kWithPath);
}
platform::ImageDescription QvCsvImage() {
  return Describe<CsvReader>("QVCSV", RepeatReport::kWithPath);
}

}  // namespace qv::converters
