// Panels: the fields of the chart editor's three table screens on the
// frame of screen 10 (its title and help lines), for screens of 25 or 50
// lines and 80 or 132 columns: layout 1 the main screen, layout 2 the
// transform table, layout 3 the data table, plainly or transposed. Also the
// screens' short message window and the logo.
//
// Every panel has the title field 254 on line 1 and the help field 255 on
// line L + 1, where L is the screen's lines less 2. The table's R rows
// (L - 2, at most 30; L = R + 2 when capped) start on line 2: layout 1 has
// R grid lines of 6 fields and the single fields 250 to 253 on line L;
// layouts 2 and 3 have R + 1 grid lines (of 4 and 8 fields), the last on
// line L. A transposed data table keeps the physical block of layout 3 and
// numbers it by columns: 8 grid lines of R + 1 fields, grid line g running
// down the g-th column. Field g x fields-per-line + k is cell k of grid
// line g (from 0), so no table field reaches 250.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "modules/ansm.h"
#include "modules/link_ansm.h"
#include "platform/machine/image.h"
#include "runtime/console.h"
#include "workarea/qv_definition.h"

namespace qv::charteditor {

enum class Layout : uint16_t { kMainScreen = 1, kTransformTable = 2, kDataTable = 3 };

inline constexpr uint16_t kFrameScreen = 10;
inline constexpr uint16_t kHelpField = 255;
inline constexpr uint16_t kTitleField = 254;
inline constexpr uint16_t kClassField = 253;
inline constexpr uint16_t kChartTypeField = 252;
inline constexpr uint16_t kFormatField = 251;
inline constexpr uint16_t kFormatLabelField = 250;
inline constexpr uint16_t kPanelMessageStyle = 15;
// The maker's notice of the logo and the help lines.
inline constexpr std::string_view kMakersNotice = "Quorvex developers";

// The geometry the panels take from the screen.
struct PanelGeometry {
  uint16_t unit;   // field width unit: columns / 8
  uint16_t lines;  // L
  uint16_t rows;   // R
  uint16_t columns;
  uint16_t status_line;  // the help field's line (from 1): the one above the help line
};
PanelGeometry PanelsFor(uint16_t screen_lines, uint16_t screen_columns);

// A command of a screen: its exit code, its label on the help line (empty:
// not shown there) and what it does, for the keys screen.
struct ScreenCommand {
  uint8_t exit;
  std::string_view label;
  std::string_view use;
};

class Panels {
 public:
  Panels(platform::ImageSpace& space, runtime::Console& console, modules::ANSM& ansm,
         modules::LinkANSM& link_ansm, workarea::QvDefinition& definition);

  // Screen 10 loses its fields and gets the panel's; the work area's grid
  // lines, fields per line and (for layouts 1 and 2) transposed flag are
  // set, and field 254 shows its TitleText.
  void BuildPanel(Layout layout);
  // The screen's help line, its last, names the keys of the screen shown:
  // "2:Save" shows as the key that gives exit code 2. Screen 10 is shared
  // by every panel, so each one sets its own.
  void ShowKeys(std::string_view keys);
  // The same from a table of the screen's commands, which also tells the
  // keys screen (F1 twice) what each does: the commands with a label go on
  // the help line.
  void ShowKeys(std::span<const ScreenCommand> commands);
  // What command N does, "N:what", for the keys screen; after ShowKeys.
  void DescribeKey(std::string_view use);
  // Field 255 tells how many observations are in use: message 112.
  void ShowObservationsInUse();
  // Message n of the message table in a window of style 15.
  void Message(uint16_t n);
  // The product's lines on the console.
  void Logo();

 private:
  const PanelGeometry& Geometry();
  void DefineTable(Layout layout, bool transposed, uint16_t grid_lines, uint16_t fields);

  platform::Memory& memory_;
  runtime::Console& console_;
  modules::ANSM& ansm_;
  modules::LinkANSM& link_ansm_;
  workarea::QvDefinition& definition_;
  PanelGeometry geometry_{};
};

}  // namespace qv::charteditor
