// The graphics library "GRP" (in the run-time link module Kenstrel) as the
// library, the chart library and the programs share it: its procedure
// table, the graphics data record a program hands to it, the printer
// definition and the graphic patterns block that the definition loader
// fills (definitions/grp_def_loader.h).
//
// Drawing happens on the graphics adapter's 640 x 350 screen in 16 colours;
// x runs from 0 (left) to 639, y from 0 (top) to 349. Drawing is clipped
// to the frame that slot 13 sets (the whole screen after slot 7).
//
// Line styles (1 to 6) are 8-byte patterns: the pattern's bits, from the top
// bit of byte 0 on, say which pixels of a line are set, repeated along the
// line; a 00 byte ends the pattern early. Shading patterns (0 to 15) are 8 x 8
// bit cells repeated over a filled area (row y mod 8 is byte y mod 8, the
// top bit the leftmost pixel). Marker shapes (1 to 15) are up to 16 rows of
// 8 pixels, one byte a row (the top bit the leftmost pixel), centred on the
// point drawn; a 00 byte ends the shape. An unset style (all 0) draws a solid
// line, an unset marker a small cross.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/machine/far_ptr.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"

namespace qv::interfaces {

inline constexpr const char* kGrpLibraryName = "GRP";
inline constexpr const char* kIllegalGrp = "Illegal GRP. execute sweepRLM";
// The value slot 6 is called with after the first load.
inline constexpr uint16_t kGrpSetUpValue = 7;

// Length including the final NUL (0: absent); the bytes on the heap.
struct __attribute__((packed)) CodeString {
  uint16_t length;
  platform::FarPtr bytes;
};
static_assert(sizeof(CodeString) == 6);

inline constexpr uint16_t kLineStyles = 6;
inline constexpr uint16_t kShadings = 16;
inline constexpr uint16_t kMarkers = 15;
inline constexpr uint16_t kPatternBytes = 8;
inline constexpr uint16_t kMarkerBytes = 16;
inline constexpr uint16_t kShadingOffset = 48;
inline constexpr uint16_t kMarkerOffset = 184;
inline constexpr uint16_t kPatternsBlockSize = 424;

struct __attribute__((packed)) GraphicPatterns {
  uint8_t line_styles[kLineStyles][kPatternBytes];  // style n at n - 1
  uint8_t shadings[kShadings][kPatternBytes];       // pattern n at n
  uint8_t unused[8];
  uint8_t markers[kMarkers][kMarkerBytes];  // marker n at n - 1
};
static_assert(sizeof(GraphicPatterns) == kPatternsBlockSize);
static_assert(offsetof(GraphicPatterns, shadings) == kShadingOffset);
static_assert(offsetof(GraphicPatterns, markers) == kMarkerOffset);

// Devices of a printer definition. 0: columns of `height` dots across the
// line (dot-matrix column graphics); 1: rows of dots one after the other
// (raster rows, 8 dots a byte); 2: as 0, with the empty columns at the end of
// each band left out; 4: a P4 portable bitmap file; 5: a colour PNG file.
enum PrinterDevice : uint16_t {
  kColumnPrinter = 0,
  kRowPrinter = 1,
  kTrimmedColumnPrinter = 2,
  kBitmapFile = 4,
  kPngFile = 5,
};
inline constexpr uint16_t kPrinterParts = 9;

struct __attribute__((packed)) PrinterDefinition {
  uint16_t device;                  // 00h
  uint16_t height;                  // 02h: dots a band
  uint16_t width;                   // 04h: dots a line at most (0: no limit)
  uint8_t bit_order;                // 06h: 1 the first dot in the top bit, 0 in the lowest
  uint8_t orientation;              // 07h: 1 the chart turned a quarter clockwise, 0 as shown
  CodeString name;                  // 08h; the file name for bitmap output
  CodeString init;                  // 0Eh: once at the start; the file header for bitmap output
  CodeString line;                  // 14h: before each band's dots
  CodeString row;                   // 1Ah: after each band
  CodeString tail;                  // 20h: after the last band
  CodeString end;                   // 26h: at the very end
  CodeString parts[kPrinterParts];  // 2Ch: bracketed sub-sequences, byte 80h + i in a code string
};
static_assert(sizeof(PrinterDefinition) == 98);
static_assert(offsetof(PrinterDefinition, name) == 8);
static_assert(offsetof(PrinterDefinition, parts) == 44);

// In a part, the bytes 0 to 5 stand for the band's count of dot columns (or,
// for device 1, of bytes): 0 its low byte, 1 its high byte, 2 to 5 its
// thousands, hundreds, tens and units as decimal digits.
inline constexpr uint8_t kPartMarker = 0x80;

// The graphics data record, 51 bytes, owned by the program.
struct __attribute__((packed)) GraphicDataRecord {
  uint16_t colours[4];                  // 00h: the "GR" line: background, frame and axes,
                                        //      texts, grid lines
  platform::FarPtr printer_definition;  // 08h: NIL when there is none
  platform::FarPtr patterns;            // 0Ch: GraphicPatterns; NIL until loaded
  uint16_t highest_column;              // 10h: 639
  uint16_t highest_row;                 // 12h: 349
  uint16_t colour_count;                // 14h: 16
  uint16_t shading_count;               // 16h: 16
  uint16_t font_width;                  // 18h: 8
  platform::FarPtr driver;              // 1Ah: the library's slot 4
  uint8_t reserved[21];                 // 1Eh
};
static_assert(sizeof(GraphicDataRecord) == 51);
static_assert(offsetof(GraphicDataRecord, printer_definition) == 8);
static_assert(offsetof(GraphicDataRecord, driver) == 0x1A);

enum GrpSlot : uint16_t {
  kGrpDriverSlot = 4,        // the far address of the driver: GraphicsDriverProcedure
  kGrpSetUpSlot = 6,         // OneValueProcedure: loads the font
  kGrpBeginSlot = 7,         // NoArguments: graphics mode, cleared to the background
  kGrpEndSlot = 8,           // NoArguments: back to the text screen
  kGrpLineSlot = 9,          // DrawLineProcedure
  kGrpFillSlot = 10,         // DrawFillProcedure
  kGrpMarkerSlot = 11,       // DrawMarkerProcedure
  kGrpTextSlot = 12,         // DrawTextProcedure
  kGrpClipSlot = 13,         // DrawClipProcedure
  kGrpShowSlot = 14,         // DrawShowProcedure
  kGrpReadRowSlot = 15,      // ReadRowProcedure
  kGrpReadMarkSlot = 16,     // ReadMarkProcedure
  kGrpOpenSlot = 31,         // imported: FileOpenProcedure
  kGrpReadSlot = 32,         // imported: FileTransferProcedure
  kGrpCloseSlot = 33,        // imported: FileCloseProcedure
  kGrpAllocateSlot = 34,     // imported: HeapProcedureSignature
  kGrpDeallocateSlot = 35,   // imported: HeapProcedureSignature
  kGrpDataCellSlot = 37,     // pointer cell: the graphics data record
  kGrpAnsmCellSlot = 38,     // pointer cell: the ANSM entry
  kGrpScreenCellSlot = 39,   // pointer cell: the screen definition record
  kGrpStateCellSlot = 40,    // pointer cell: the ANSM screen state
  kGrpLineEndSlot = 42,      // imported: NoArguments
  kGrpGetVectorSlot = 43,    // imported: GetVectorProcedure
  kGrpInstallSlot = 44,      // imported: InstallRoutineProcedure
  kGrpSetVectorSlot = 45,    // imported: SetVectorProcedure
  kGrpHaltSlot = 46,         // imported: HaltProcedure
  kGrpNumberSlot = 47,       // imported: NumberToTextProcedure
  kGrpWriteStringSlot = 48,  // imported: WriteStringProcedure
};
inline constexpr uint16_t kGrpSlots = 48;

// The driver (slot 4): 0 graphics mode, 1 text mode.
using GraphicsDriverProcedure = void(uint16_t function);
using DrawLineProcedure = void(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint16_t colour,
                               uint16_t style);
// A filled rectangle, corners included; pattern 0 to 15 in the colour over
// what is there (pattern bits 0 leave the pixels).
using DrawFillProcedure = void(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint16_t colour,
                               uint16_t pattern);
using DrawMarkerProcedure = void(int16_t x, int16_t y, uint16_t colour, uint16_t marker);
// Text in the 8 x 14 font with its top left corner at x, y; `upward` turns it
// a quarter to the left (for the y axis's title), its start at the bottom.
using DrawTextProcedure = void(int16_t x, int16_t y, uint16_t colour, platform::FarPtr text,
                               uint16_t high, uint16_t upward);
using DrawClipProcedure = void(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
// The picture to the display: `shown` makes it a chart the user is shown.
using DrawShowProcedure = void(uint16_t shown);
// Row y's 640 colour numbers into the buffer.
using ReadRowProcedure = void(uint16_t y, platform::FarPtr buffer);
// Mark `index` (from 0) of the drawing record into the MarkBlock at
// `block` (platform/bios/graphics_adapter.h); returns the number of marks
// and leaves the block as it was for an index beyond the last.
using ReadMarkProcedure = uint16_t(uint16_t index, platform::FarPtr block);

// The program's file procedures the libraries import: DOS handles, -1 when
// a file cannot be opened; transfers give the bytes moved.
using FileOpenProcedure = int16_t(platform::FarPtr name, uint16_t high, uint16_t mode);
using FileCreateProcedure = int16_t(platform::FarPtr name, uint16_t high);
using FileCloseProcedure = void(int16_t handle);
using FileTransferProcedure = uint16_t(int16_t handle, platform::FarPtr buffer, uint16_t count);
using FileDeleteProcedure = void(platform::FarPtr name, uint16_t high);
// Ends a replacement begun by the replacement's create procedure (a
// FileCreateProcedure): `written` 1 when every byte went out. TRUE (1) on
// failure; the file of the name then keeps what it held.
using FileReplaceProcedure = uint8_t(int16_t handle, uint16_t written);

// The rest of an open file through the program's read procedure, `chunk`
// bytes at a time through the buffer in emulated memory.
std::string ReadThrough(platform::Machine& machine, platform::FarPtr read_procedure, int16_t handle,
                        platform::FarPtr buffer, uint16_t chunk);

// Releases every code string of a printer definition and the record itself
// through the heap procedure given; the pointer becomes NIL.
void ReleasePrinterDefinition(platform::Memory& memory, platform::FarPtr& definition,
                              const std::function<void(platform::FarPtr&, uint16_t)>& deallocate);

}  // namespace qv::interfaces
