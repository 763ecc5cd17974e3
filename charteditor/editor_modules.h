// The modules the chart editor and the regression program both link, in
// the order they are set up: the program core and stores, the three
// libraries' links and the definition loaders, the work-area records,
// access and role rules, the derived variables, the main screen's fields, the chart
// preparation, the data set and CSV table output, the data editor, and program
// switching. Each program adds its own and gives the main screen's rules and
// the procedure the data editor draws its charts with.
#pragma once

#include <cstdint>
#include <string_view>

#include "charteditor/chart_preparation.h"
#include "charteditor/class_parser.h"
#include "charteditor/csv_table_output.h"
#include "charteditor/data_editor.h"
#include "charteditor/data_set_output.h"
#include "charteditor/main_screen_fields.h"
#include "charteditor/panels.h"
#include "charteditor/table_fill.h"
#include "charteditor/variable_transforms.h"
#include "dataset/data_set_writer.h"
#include "dataset/directory_search.h"
#include "definitions/chart_set.h"
#include "definitions/de_fi_loader.h"
#include "definitions/grp_def_loader.h"
#include "modules/block_stores.h"
#include "modules/chart_links.h"
#include "modules/modu_loader.h"
#include "modules/program_core.h"
#include "modules/qv_link.h"
#include "modules/screen_definition.h"
#include "modules/switch_module.h"
#include "platform/machine/image.h"
#include "workarea/chart_definition.h"
#include "workarea/qv_definition.h"
#include "workarea/variable_roles.h"
#include "workarea/work_area_access.h"

namespace qv::charteditor {

struct EditorModules {
  EditorModules(platform::ImageSpace& space, MainScreenRules rules, ChartProcedure data_chart);
  EditorModules(const EditorModules&) = delete;
  EditorModules& operator=(const EditorModules&) = delete;

  // Message n in a message window once the screen library is linked, on
  // the console before.
  void ShowMessage(uint16_t n, std::string_view text);

  platform::ImageSpace& space;
  platform::Memory& memory;
  modules::ProgramCore core;
  modules::BlockStores stores;
  modules::ModuLoader loader;
  modules::ScreenDefinition screen_definition;
  workarea::ChartDefinition chart_definition;
  modules::ChartLinks links;
  definitions::GrpDefLoader grp_def_loader;
  definitions::DeFiLoader de_fi_loader;
  definitions::ChartSet chart_set;
  workarea::QvDefinition definition;
  Panels panels;
  workarea::WorkAreaAccess access;
  workarea::VariableRoles roles;
  modules::QvLink qv_link;
  VariableTransforms transforms;
  ChartPreparation preparation;
  ClassParser class_parser;
  TableFill table_fill;
  MainScreenFields fields;
  dataset::DirectorySearch search;
  modules::SwitchModule switch_module;
  dataset::DataSetWriter writer;
  DataSetOutput output;
  CsvTableOutput table_output;
  DataEditor data_editor;
};

}  // namespace qv::charteditor
