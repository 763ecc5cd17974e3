// The modules that hold the shared records' pointers, and creating and
// freeing the work area and the import record in the root loader's heap.
#include <gtest/gtest.h>

#include "modules/overlay_fixture.h"
#include "modules/screen_definition.h"
#include "workarea/chart_definition.h"
#include "workarea/qv_data.h"
#include "workarea/qv_definition.h"

namespace qv::workarea {
namespace {

// Runs a body as the main body of a program under the root loader and checks how the records
// modules hold their pointers: NIL at first, set once a record is made, NIL again after it is
// freed. RecordsProgram adds those modules to the overlay program, and definition and data draw on
// the storage it inherits, which exists before them. Results reach a test through captured
// variables such as ran.
struct RecordsProgram : modules::testing::OverlayProgram {
  explicit RecordsProgram(platform::ImageSpace& image)
      : OverlayProgram(image),
        definition(image.machine(), storage),
        data(image.machine(), storage),
        converter_screen(image) {}

  QvDefinition definition;
  QvData data;
  ChartDefinition chart;
  modules::ScreenDefinition screen;
  modules::ScreenDefinition converter_screen;
};

class PointerModulesTest : public modules::testing::OverlayFixture {
 protected:
  void Run(std::function<void(RecordsProgram&)> body) {
    AddProgram<RecordsProgram>("Start", "QVINITIA.EXE", body);
    EXPECT_EQ(RunRoot(), 0);
    EXPECT_EQ(console_, "");
  }
};

TEST_F(PointerModulesTest, PointersStartNilExceptTheConvertersScreenRecord) {
  bool ran = false;
  Run([&](RecordsProgram& p) {
    EXPECT_TRUE(p.definition.work_area().IsNil());
    EXPECT_TRUE(p.data.import_record().IsNil());
    EXPECT_TRUE(p.chart.chart_settings().IsNil());
    EXPECT_TRUE(p.screen.screen_record().IsNil());
    const platform::FarPtr own = p.converter_screen.screen_record();
    // ASSERT_FALSE leaves the lambda alone; ran then stays false and the test's last check fails
    // too.
    ASSERT_FALSE(own.IsNil());
    // In the program's own block, and zero-filled.
    EXPECT_GE(own.Linear().value, (p.space.psp() + 0x10u) * 16u);
    // The end may equal EndSegment() * 16, the first address past the block.
    EXPECT_LE(own.Linear().value + modules::kConverterScreenRecordSize, p.space.EndSegment() * 16u);
    for (uint8_t byte : p.memory().Bytes(own, modules::kConverterScreenRecordSize))
      EXPECT_EQ(byte, 0);
    ran = true;
  });
  EXPECT_TRUE(ran);
}

TEST_F(PointerModulesTest, WorkAreaAndImportRecordAreMadeZeroFilledInTheHeap) {
  bool ran = false;
  Run([&](RecordsProgram& p) {
    // Dirty heap memory, given back, is what the next allocation receives.
    platform::FarPtr dirty;
    p.storage.Allocate(dirty, sizeof(records::ImportRecord));
    // Without this fill the zero checks below would also pass on memory that was zero already.
    p.memory().Fill(dirty, sizeof(records::ImportRecord), 0xAB);
    p.storage.Deallocate(dirty, sizeof(records::ImportRecord));

    const std::string title(90, 'T');
    const platform::FarPtr area = p.definition.CreateWorkArea(title);
    ASSERT_FALSE(area.IsNil());
    EXPECT_EQ(p.definition.work_area(), area);
    records::WorkArea& work = p.definition.Get();
    EXPECT_EQ(records::FieldText(work.TitleText), std::string(records::kTitleLength, 'T'));
    // CreateWorkArea stored the title, so it is emptied before all bytes are required to be zero.
    records::SetFieldText(work.TitleText, "");
    for (uint8_t byte : p.memory().Bytes(area, sizeof(records::WorkArea))) ASSERT_EQ(byte, 0);

    const platform::FarPtr record = p.data.CreateImportRecord();
    ASSERT_FALSE(record.IsNil());
    for (uint8_t byte : p.memory().Bytes(record, sizeof(records::ImportRecord))) ASSERT_EQ(byte, 0);
    // Taken while the import record still exists, so that the strict increase below shows its
    // memory went back to the heap.
    const uint32_t free_before = root_loader().heap().FreeBytes();
    p.data.FreeImportRecord();
    EXPECT_TRUE(p.data.import_record().IsNil());
    EXPECT_GT(root_loader().heap().FreeBytes(), free_before);
    p.data.FreeImportRecord();  // nothing left to free

    // An exhausted heap gives NIL and leaves the pointers as they were.
    platform::FarPtr block;
    // Large blocks use up the heap in few rounds; the 16-byte requests then take the remains too
    // small for 0xFFF0 bytes.
    do p.storage.Allocate(block, 0xFFF0);
    while (!block.IsNil());
    do p.storage.Allocate(block, 16);
    while (!block.IsNil());
    EXPECT_TRUE(p.definition.CreateWorkArea("x").IsNil());
    EXPECT_EQ(p.definition.work_area(), area);
    EXPECT_TRUE(p.data.CreateImportRecord().IsNil());
    EXPECT_TRUE(p.data.import_record().IsNil());
    ran = true;
  });
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace qv::workarea
