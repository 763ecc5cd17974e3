#include "modules/link_grp.h"

#include "interfaces/chart_library.h"
#include "interfaces/grp_library.h"

namespace qv::modules {

LinkGrp::LinkGrp(platform::ImageSpace& space, ModuLoader& loader, runtime::Console& console,
                 runtime::Termination& termination, runtime::StorageSelector& storage,
                 FileProcedures& files, modules::ScreenDefinition& screen_definition, ANSM& ansm,
                 LinkANSM& link_ansm, GraphicData& graphic_data,
                 GraphicLibraries& graphic_libraries)
    : memory_(space.machine().memory()),
      console_(console),
      termination_(termination),
      storage_(storage),
      files_(files),
      screen_definition_(screen_definition),
      ansm_(ansm),
      link_ansm_(link_ansm),
      graphic_data_(graphic_data),
      graphic_libraries_(graphic_libraries),
      link_(space, loader, console, termination, kGrpLibraryName) {}

platform::FarPtr LinkGrp::CreateRecord() {
  platform::FarPtr record = platform::kNil;
  storage_.Allocate(record, sizeof(GraphicDataRecord));
  if (record.IsNil()) {
    console_.WriteLine(kNoGraphicMemory);
    termination_.Halt(kNoGraphicMemoryExitCode);
  }
  memory_.Fill(record, sizeof(GraphicDataRecord), 0);
  GraphicDataRecord& r = memory_.At<GraphicDataRecord>(record);
  r.highest_column = 639;
  r.highest_row = 349;
  r.colour_count = 16;
  r.shading_count = 16;
  r.font_width = 8;
  graphic_data_.set_record(record);
  return record;
}

void LinkGrp::Link() {
  if (!link_ansm_.linked()) link_ansm_.Link();
  const bool loaded = link_.Load();
  graphic_libraries_.set_entry(link_.entry());
  data_cell_ = link_.Slot(kGrpDataCellSlot);
  link_.SetCellValue(kGrpAnsmCellSlot, ansm_.entry());
  link_.SetCellValue(kGrpScreenCellSlot, screen_definition_.screen_record());
  link_.SetCellValue(kGrpStateCellSlot, link_ansm_.screen_state());

  platform::FarPtr record = graphic_data_.record();
  if (loaded) {
    driver_ = link_.Slot(kGrpDriverSlot);
    if (record.IsNil()) record = CreateRecord();
    // A record kept from earlier in the run names the driver of this load.
    memory_.At<GraphicDataRecord>(record).driver = driver_;
    link_.SetCellValue(kGrpDataCellSlot, record);
  } else {
    link_.RequireRecord(kGrpDataCellSlot, record, kIllegalGrp);
  }
  link_.Import(kGrpOpenSlot, files_.open());
  link_.Import(kGrpReadSlot, files_.read());
  link_.Import(kGrpCloseSlot, files_.close());
  link_.Import(kGrpAllocateSlot, link_ansm_.import(kAllocateSlot));
  link_.Import(kGrpDeallocateSlot, link_ansm_.import(kDeallocateSlot));
  link_.Import(kGrpLineEndSlot, link_ansm_.import(kWriteLineEndSlot));
  link_.Import(kGrpGetVectorSlot, link_ansm_.import(kGetVectorSlot));
  link_.Import(kGrpInstallSlot, link_ansm_.import(kInstallRoutineSlot));
  link_.Import(kGrpSetVectorSlot, link_ansm_.import(kSetVectorSlot));
  link_.Import(kGrpHaltSlot, link_ansm_.import(kHaltSlot));
  link_.Import(kGrpNumberSlot, link_ansm_.import(kNumberToTextSlot));
  link_.Import(kGrpWriteStringSlot, link_ansm_.import(kWriteStringSlot));
  link_.WriteDataSegment(false);
  if (loaded) graphic_libraries_.SetUp(kGrpSetUpValue);
}

}  // namespace qv::modules
