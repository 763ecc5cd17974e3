// GrpDefLoader: the graphic definition file (Graphics.GRP: line styles,
// shading patterns, markers and the four chart colours of the "GR" line) and
// the printer definition file into the records the graphics and chart
// libraries draw and print with (interfaces/grp_library.h), and the bitmap
// definitions: a name whose own extension is PBM makes a P4 portable bitmap
// definition, PNG a colour PNG one.
//
// Graphic definition lines (at most 128 characters; "*" and empty lines
// skipped) are read by the line scanner: "LI n" (1 to 6) up to 8 hex pairs,
// "SH n" (0 to 15) exactly 8, "MA n" (1 to 15) up to 16; a 00 byte is stored
// and ends a line style or marker. "GR" reads up to five numbers a1 to a5:
// word 3 := a1, word 2 := a2, word 0 := a3, word 1 := a4. Other keywords are
// ignored. A hex digit is taken as upper case: A to F are 10 to 15, 1 to 9
// their values, any other character 0; the end of the line gives 0.
//
// Printer definition lines (at most 255 characters): a keyword of two
// characters, anything up to the first colon, the value right after it.
// NA name; DE device 0 to 2; HI L or R (bit order 1 or 0); OR V or H
// (orientation 1 or 0); HE height; WI width; IN, LI, RO, TA, NO code texts
// (init, line, row, tail, end). In a code text "%" and two hex digits give a
// byte, "%[...]" a part: stored in the next of the 9 parts with the digits 0
// to 9 as the bytes 0 to 9, the byte 80h + its index in the text. A line that
// does not read writes "printer definition loading error| " and the line;
// the others are still read.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "interfaces/grp_library.h"
#include "modules/graphic_data.h"
#include "modules/modu_loader.h"
#include "platform/machine/image.h"
#include "runtime/console.h"
#include "runtime/storage_selector.h"
#include "runtime/termination.h"
#include "storage/stream.h"

namespace qv::definitions {

inline constexpr uint16_t kGraphicLineRoom = 129;
inline constexpr uint16_t kPrinterLineRoom = 256;
inline constexpr uint8_t kNoPatternsMemoryExitCode = 1;
// The header of a P4 file, as the bitmap definition's init: 40 bytes.
inline constexpr std::string_view kBitmapHeaderText = "P4##raw Portable Bitmap par Tolbarin-ko ";

class GrpDefLoader {
 public:
  GrpDefLoader(platform::ImageSpace& space, runtime::Console& console,
               runtime::Termination& termination, runtime::StorageSelector& storage,
               storage::Stream& stream, modules::GraphicData& graphic_data);

  // How definition files are found on the PATH (name, no default extension).
  void SetGetPath(modules::GetPathProcedure get_path) { get_path_ = std::move(get_path); }

  // Fills the patterns block (created, zero-filled, at the first load that
  // finds its file) and the four colour words. A missing or unreadable file
  // writes the name and " not found for graphic definition." and leaves the
  // record without a block when it had none, so that the caller fails.
  void LoadGraphicPatterns(std::string_view name);
  // Replaces the printer definition; NIL when the file is missing, cannot be
  // opened or memory runs out.
  void LoadPrinterDefinition(std::string_view name);
  void FreePrinterDefinition();

 private:
  interfaces::GraphicDataRecord& Record();
  void GraphicLine(std::span<char> line);
  // False when the line does not read.
  bool PrinterLine(std::string_view line, interfaces::PrinterDefinition& definition,
                   uint16_t& next_part);
  bool CodeText(std::string_view text, interfaces::PrinterDefinition& definition,
                interfaces::CodeString& into, uint16_t& next_part);
  bool StoreCode(const std::string& bytes, interfaces::CodeString& into);
  void BitmapDefinition(std::string_view name, uint16_t device,
                        interfaces::PrinterDefinition& definition);

  platform::Memory& memory_;
  runtime::Console& console_;
  runtime::Termination& termination_;
  runtime::StorageSelector& storage_;
  storage::Stream& stream_;
  modules::GraphicData& graphic_data_;
  modules::GetPathProcedure get_path_;
  platform::FarPtr line_;  // kPrinterLineRoom bytes
  bool out_of_memory_ = false;
};

}  // namespace qv::definitions
