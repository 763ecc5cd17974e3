/*
 * Joins the running program to the GRP library by filling the library's slots and sharing one
 * graphics data record with it. The record is kept in GraphicData, so a later Link reuses it and a
 * new one is made only when that pointer is NIL. Link works in a fixed order: ANSM, the load, the
 * shared cells, the record, the borrowed procedures, the data segment and, after a load, the
 * library's set-up.
 */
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
      link_(space, loader, console, termination, interfaces::kGrpLibraryName) {}

// Reached from Link only after a load that found no record. The driver field stays zero here; Link
// sets it straight after.
platform::FarPtr LinkGrp::CreateRecord() {
  platform::FarPtr record = platform::kNil;
  storage_.Allocate(record, sizeof(interfaces::GraphicDataRecord));
  if (record.IsNil()) {
    console_.WriteLine(interfaces::kNoGraphicMemory);
    termination_.Halt(kNoGraphicMemoryExitCode);
  }
  // The fill must come before the fields are set, or it would wipe them.
  memory_.Fill(record, sizeof(interfaces::GraphicDataRecord), 0);
  interfaces::GraphicDataRecord& r = memory_.At<interfaces::GraphicDataRecord>(record);
  // Counted from 0, these limits describe 640 columns by 350 rows.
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
  data_cell_ = link_.Slot(interfaces::kGrpDataCellSlot);
  link_.SetCellValue(interfaces::kGrpAnsmCellSlot, ansm_.entry());
  link_.SetCellValue(interfaces::kGrpScreenCellSlot, screen_definition_.screen_record());
  link_.SetCellValue(interfaces::kGrpStateCellSlot, link_ansm_.screen_state());

  platform::FarPtr record = graphic_data_.record();
  if (loaded) {
    driver_ = link_.Slot(interfaces::kGrpDriverSlot);
    if (record.IsNil()) record = CreateRecord();
    // A record kept from earlier in the run names the driver of this load.
    memory_.At<interfaces::GraphicDataRecord>(record).driver = driver_;
    // Handed over only once the driver field is set, so the library gets a complete record.
    link_.SetCellValue(interfaces::kGrpDataCellSlot, record);
  } else {
    // Nothing is created on this path: the program's pointer is compared as it stands with the
    // record the resident library already holds.
    link_.RequireRecord(interfaces::kGrpDataCellSlot, record, interfaces::kIllegalGrp);
  }
  link_.Import(interfaces::kGrpOpenSlot, files_.open());
  link_.Import(interfaces::kGrpReadSlot, files_.read());
  link_.Import(interfaces::kGrpCloseSlot, files_.close());
  // From here on the procedures are those already bound for ANSM, so both libraries call the same
  // ones. This is why ANSM has to be linked before this point.
  link_.Import(interfaces::kGrpAllocateSlot, link_ansm_.import(interfaces::kAllocateSlot));
  link_.Import(interfaces::kGrpDeallocateSlot, link_ansm_.import(interfaces::kDeallocateSlot));
  link_.Import(interfaces::kGrpLineEndSlot, link_ansm_.import(interfaces::kWriteLineEndSlot));
  link_.Import(interfaces::kGrpGetVectorSlot, link_ansm_.import(interfaces::kGetVectorSlot));
  link_.Import(interfaces::kGrpInstallSlot, link_ansm_.import(interfaces::kInstallRoutineSlot));
  link_.Import(interfaces::kGrpSetVectorSlot, link_ansm_.import(interfaces::kSetVectorSlot));
  link_.Import(interfaces::kGrpHaltSlot, link_ansm_.import(interfaces::kHaltSlot));
  link_.Import(interfaces::kGrpNumberSlot, link_ansm_.import(interfaces::kNumberToTextSlot));
  link_.Import(interfaces::kGrpWriteStringSlot, link_ansm_.import(interfaces::kWriteStringSlot));
  link_.WriteDataSegment(false);
  if (loaded) graphic_libraries_.SetUp(interfaces::kGrpSetUpValue);
}

}  // namespace qv::modules
