// The chart library "QvChart" (in the run-time link module Plotvane) as the
// library and the programs share it: its procedure table, the chart
// settings record that every program of a run reaches, and the chart
// records that a program fills before it asks for a chart.
//
// Texts of the records are `ChartText` fields ({length with the NUL, far
// pointer}): slot 3 copies a text of up to 255 characters into a field and
// owns its storage. Lists inside a text (series names, class names, category
// labels) are separated by "||".
//
// Points: X holds one REAL a point; Y holds the points of each series, series
// after series. A grouped scatter has a count of points for each series (the
// counts array) and X and Y hold the series' points one series after the
// other. Once a ChartRecord points at them, the three arrays belong to the
// library: slot 5 releases them with the record (X: points x 4 bytes; Y:
// points x series x 4, for a grouped scatter points x 4; counts: series x 2).
// Points that do not fit arrays of 64 KB live in one extended-memory block
// instead (the points block: its XMS handle, X, then Y, then the counts, at
// the sizes above), with the three pointers NIL; the library reads them
// through the XMS driver and frees the block with the record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interfaces/grp_library.h"
#include "platform/machine/far_ptr.h"

namespace qv::interfaces {

inline constexpr const char* kChartLibraryName = "QvChart";
inline constexpr const char* kIllegalChart = "Illegal QvChart. execute sweepRLM";
inline constexpr const char* kNoChartMemory = " insufficient memory for chart data ";
inline constexpr const char* kNoGraphicMemory = " insufficient memory for graphic data ";
inline constexpr uint8_t kNoChartMemoryExitCode = 7;
// Texts the stubs pass: 255 characters and a NUL.
inline constexpr uint16_t kChartTextRoom = 256;

using ChartText = CodeString;

// How a series chart draws its series (the work area's chart type).
enum ChartStyle : uint16_t { kLineStyle = 0, kMarkerStyle = 1, kHistogramStyle = 2 };
inline constexpr uint16_t kSeriesChart = 8;
inline constexpr uint16_t kCategoryChart = 4;
inline constexpr uint16_t kTwoGroupings = 8;
inline constexpr uint16_t kCategoryLabels = 2;

struct __attribute__((packed)) ChartRecord {
  ChartText title;             // 00h
  uint8_t mode;                // 06h: ChartMode; 1 when a chart format file was loaded
  uint8_t grouped;             // 07h: 1 for a grouped scatter
  uint16_t classes2;           // 08h: classes of grouping variable 2, 0 when unused
  uint16_t series_per_class2;  // 0Ah
  uint16_t points;             // 0Ch
  uint16_t series;             // 0Eh: in total
  uint16_t groupings;          // 10h: 8 when two grouping variables are used
  uint16_t kind;               // 12h: 8, or 4 for a category chart
  ChartText series_names;      // 14h
  ChartText class_names;       // 1Ah: of grouping variable 2
  platform::FarPtr counts;     // 20h: 16-bit points of each series (grouped scatter)
  platform::FarPtr x;          // 24h
  platform::FarPtr y;          // 28h
  uint16_t style;              // 2Ch: ChartStyle, from the work area's chart type
  uint16_t equality_line;      // 2Eh: 1 draws the line y = x (a fit against its data)
  uint16_t points_block;       // 30h: XMS handle of the points block; 0: the arrays hold them
  uint16_t reserved;           // 32h
};
static_assert(sizeof(ChartRecord) == 52);
static_assert(offsetof(ChartRecord, points_block) == 48);
static_assert(offsetof(ChartRecord, mode) == 6);
static_assert(offsetof(ChartRecord, grouped) == 7);
static_assert(offsetof(ChartRecord, classes2) == 8);
static_assert(offsetof(ChartRecord, series_per_class2) == 10);
static_assert(offsetof(ChartRecord, points) == 12);
static_assert(offsetof(ChartRecord, series) == 14);
static_assert(offsetof(ChartRecord, groupings) == 16);
static_assert(offsetof(ChartRecord, kind) == 18);
static_assert(offsetof(ChartRecord, series_names) == 20);
static_assert(offsetof(ChartRecord, class_names) == 26);
static_assert(offsetof(ChartRecord, counts) == 32);
static_assert(offsetof(ChartRecord, x) == 36);
static_assert(offsetof(ChartRecord, y) == 40);
static_assert(offsetof(ChartRecord, style) == 44);

struct __attribute__((packed)) AxisRecord {
  ChartText title;   // 00h
  uint8_t fixed;     // 06h: 1 when a format file gave the scale (slot 2 keeps it)
  uint8_t decimals;  // 07h: decimals of the axis numbers; 0FFh: chosen from the step
  uint8_t reserved1[7];
  uint16_t label_mode;  // 0Fh: 2 category labels
  uint8_t reserved2[15];
  ChartText labels;  // 20h: category labels
  uint8_t reserved3[4];
  float start;  // 2Ah
  float step;   // 2Eh
  float end;    // 32h
  uint8_t reserved4[16];
};
static_assert(sizeof(AxisRecord) == 70);
static_assert(offsetof(AxisRecord, label_mode) == 15);
static_assert(offsetof(AxisRecord, labels) == 32);
static_assert(offsetof(AxisRecord, start) == 42);
static_assert(offsetof(AxisRecord, step) == 46);
static_assert(offsetof(AxisRecord, end) == 50);

inline constexpr uint16_t kStyledSeries = 16;
inline constexpr uint8_t kNoStyle = 0xFF;

// How one series is drawn; 0 in a field: the library's choice for the series.
struct __attribute__((packed)) SeriesStyle {
  uint8_t line_style;  // 1 to 6
  uint8_t marker;      // 1 to 15
  uint8_t shading;     // 1 to 15 (pattern 0 is empty)
  uint8_t colour;      // 1 to 15
};

struct __attribute__((packed)) ChartFormat {
  uint8_t bar_layout;  // 00h: 2 bars over class bounds (frequency chart), else 0
  uint8_t grid;        // 01h: 1 grid lines at the axis numbers
  uint8_t legend;      // 02h: 1 a legend of the series
  uint8_t reserved1;
  uint8_t bars;  // 04h: 1 bars (frequency chart)
  uint8_t reserved2;
  uint8_t x_numbers;  // 06h: 1 numbers on the x axis; 0 for a category chart
  uint8_t style;      // 07h: a ChartStyle the format file chose; kNoStyle: the record's
  ChartText title;    // 08h: a title the format file gave, over the record's
  uint8_t reserved3[36];
  AxisRecord x_axis;                  // 32h
  AxisRecord y_axis;                  // 78h
  SeriesStyle series[kStyledSeries];  // BEh
  uint8_t reserved4[2];
};
static_assert(sizeof(ChartFormat) == 256);
static_assert(offsetof(ChartFormat, bars) == 4);
static_assert(offsetof(ChartFormat, x_numbers) == 6);
static_assert(offsetof(ChartFormat, x_axis) == 50);
static_assert(offsetof(ChartFormat, y_axis) == 120);

// The chart settings record, 198 bytes, created by the chart editor and kept
// by the run between programs.
struct __attribute__((packed)) ChartSettings {
  platform::FarPtr chart_record;       // 00h: ChartRecord, NIL between charts
  platform::FarPtr chart_format;       // 04h: ChartFormat, NIL between charts
  uint16_t grid_lines;                 // 08h
  uint16_t grid_width;                 // 0Ah
  uint16_t grid_columns;               // 0Ch
  uint16_t column_width;               // 0Eh
  uint16_t first_grid_field;           // 10h
  uint16_t last_grid_field;            // 12h
  char short_text[2];                  // 14h
  char definition_directory[80];       // 16h: ending with a backslash
  platform::FarPtr chart_messages;     // 66h: MessageTable of the chart message file
  platform::FarPtr screen_definition;  // 6Ah
  platform::FarPtr screen_image;       // 6Eh
  platform::FarPtr screen_table;       // 72h
  platform::FarPtr graphic_data;       // 76h
  uint8_t reserved[76];                // 7Ah
};
static_assert(sizeof(ChartSettings) == 198);
static_assert(offsetof(ChartSettings, chart_format) == 4);
static_assert(offsetof(ChartSettings, definition_directory) == 0x16);
static_assert(offsetof(ChartSettings, graphic_data) == 0x76);

enum ChartSlot : uint16_t {
  kShowChartSlot = 1,             // NoArguments
  kScaleSlot = 2,                 // ScaleProcedure
  kSetTextSlot = 3,               // SetTextProcedure
  kPrepareSlot = 4,               // SettingsProcedure
  kReleaseRecordSlot = 5,         // SettingsProcedure
  kDefaultFormatSlot = 6,         // FormatProcedure
  kNewFormatSlot = 7,             // FormatProcedure
  kReleaseFormatSlot = 8,         // FormatProcedure
  kNameFormatSlot = 9,            // NameFormatProcedure
  kLoadFormatSlot = 15,           // LoadFormatProcedure
  kChartAnsmCellSlot = 16,        // pointer cell: the ANSM entry
  kChartScreenCellSlot = 17,      // pointer cell: the screen definition record
  kChartStateCellSlot = 18,       // pointer cell: the ANSM screen state
  kChartGrpCellSlot = 19,         // pointer cell: the GRP entry
  kChartDataCellSlot = 20,        // pointer cell: the graphics data record
  kChartSettingsCellSlot = 21,    // pointer cell: the chart settings record
  kChartHaltSlot = 22,            // imported: HaltProcedure
  kChartSetVectorSlot = 23,       // imported: SetVectorProcedure
  kChartInstallSlot = 24,         // imported: InstallRoutineProcedure
  kChartGetVectorSlot = 25,       // imported: GetVectorProcedure
  kChartLineEndSlot = 26,         // imported: NoArguments
  kChartWriteStringSlot = 27,     // imported: WriteStringProcedure
  kChartOpenSlot = 28,            // imported: FileOpenProcedure
  kChartCreateSlot = 29,          // imported: FileCreateProcedure
  kChartCloseSlot = 30,           // imported: FileCloseProcedure
  kChartReadSlot = 31,            // imported: FileTransferProcedure
  kChartWriteSlot = 32,           // imported: FileTransferProcedure
  kChartDeleteSlot = 33,          // imported: FileDeleteProcedure
  kChartAllocateSlot = 34,        // imported: HeapProcedureSignature
  kChartDeallocateSlot = 35,      // imported: HeapProcedureSignature
  kChartReplacementSlot = 36,     // imported: FileCreateProcedure: a replacement's new file
  kChartReplaceSlot = 37,         // imported: FileReplaceProcedure: it takes the name
  kChartDirectorySlot = 38,       // imported: FileNamePartProcedure: "C:\DIR\"
  kChartBaseNameSlot = 39,        // imported: FileNamePartProcedure: "NAME"
  kChartExtensionSlot = 40,       // imported: FileNamePartProcedure: ".EXT"
  kChartPathSlot = 41,            // imported: PathSearchProcedure
  kChartFormatRealsSlot = 42,     // imported: FormatRealsProcedure
  kChartFormatIntegersSlot = 43,  // imported: FormatIntegersProcedure
  kChartScanRealsSlot = 44,       // imported: ScanProcedure of REALs
  kChartScanIntegersSlot = 45,    // imported: ScanProcedure of INTEGERs
  kChartScanTokensSlot = 46,      // imported: ScanProcedure of 8-byte Tokens
  kChartPatternsSlot = 47,        // imported: LoadDefinitionProcedure (graphic definitions)
  kChartPrinterSlot = 48,         // imported: LoadDefinitionProcedure (printer definition)
  kChartSquareRootSlot = 49,      // imported: RealFunction, then 50 to 54 exponential, natural
                                  // logarithm, sine, cosine, arc tangent
  kChartWholeToRealSlot = 55,     // imported: WholeToReal
  kChartIntegerPartSlot = 56,     // imported: IntegerPart
  kChartUpperCaseSlot = 64,       // imported: UpperCaseProcedure
};
inline constexpr uint16_t kChartSlots = 66;

using ScaleProcedure = void(platform::FarPtr axis, float smallest, float largest);
using SetTextProcedure = void(platform::FarPtr field, platform::FarPtr text, uint16_t high);
using SettingsProcedure = void(platform::FarPtr settings);
// The address of the chart settings record's ChartFormat field.
using FormatProcedure = void(platform::FarPtr format_field);
// An 8-character name and a 4-character extension (".CFM"), NUL-padded.
using NameFormatProcedure = void(platform::FarPtr name, platform::FarPtr extension);
// TRUE on failure.
using LoadFormatProcedure = uint8_t(platform::FarPtr format_field);

// The full path of the name (with the default extension when it has none) on
// the PATH, into `path` (80 characters); empty when not found.
using PathSearchProcedure = void(platform::FarPtr name, uint16_t name_high,
                                 platform::FarPtr extension, uint16_t extension_high,
                                 platform::FarPtr path, uint16_t path_high);
// FormatReals (text/conver_token.h) of `count` REALs; the number written.
using FormatRealsProcedure = uint16_t(platform::FarPtr values, uint16_t count, uint16_t width,
                                      uint16_t precision, platform::FarPtr text, uint16_t high);
// The directory (with its final backslash), the name or the extension (with
// its dot) of a file path; empty when the path has none.
using FileNamePartProcedure = void(platform::FarPtr path, uint16_t path_high, platform::FarPtr part,
                                   uint16_t part_high);
using FormatIntegersProcedure = uint16_t(platform::FarPtr values, uint16_t count, uint16_t width,
                                         platform::FarPtr text, uint16_t high);
// ScanReals, ScanIntegers or ScanTokens (text/conver_token.h) of the text
// into at most `count` values; the number stored.
using ScanProcedure = uint16_t(platform::FarPtr text, uint16_t high, platform::FarPtr values,
                               uint16_t count);
// The text turned to upper case in place.
using UpperCaseProcedure = void(platform::FarPtr text, uint16_t high);
// LoadGraphicPatterns or LoadPrinterDefinition with the name.
using LoadDefinitionProcedure = void(platform::FarPtr name, uint16_t high);

}  // namespace qv::interfaces
