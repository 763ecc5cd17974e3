/*
 * Draws lines, filled rectangles, markers and text for programs that call it through a table of
 * far procedures. The constructor reserves the cells and buffers and binds the slots; Enter then
 * ends resident, so later work arrives through the slots. A drawing call becomes a mark that is
 * clipped, added to the adapter's drawing record and then painted by the raster. Patterns, file
 * access and console output come from the calling program, so it has to fill the data cell and the
 * imported slots before calls that depend on them.
 */
#include "libraries/kenstrel/kenstrel.h"

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "interfaces/ansm_library.h"
#include "interfaces/grp_library.h"
#include "interfaces/link_module.h"
#include "libraries/kenstrel/font.h"
#include "libraries/kenstrel/raster.h"
#include "platform/bios/graphics_adapter.h"
#include "records/program_prefix.h"
#include "runtime/console.h"
#include "runtime/termination.h"

namespace libraries::kenstrel {
namespace {

namespace m = qv::interfaces;
using platform::FarPtr;

// Counted from the prefix, so 4096 bytes in all; StartWith throws when the module's reservations
// reach further.
constexpr uint16_t kKeepParagraphs = 0x100;
// The prefix takes 10h of the kept paragraphs, which leaves F0h for the image; 20h more makes
// 110h.
constexpr uint16_t kImageParagraphs = kKeepParagraphs - 0x10 + 0x20;
constexpr uint16_t kFileChunk = 512;
constexpr uint16_t kPathRoom = 80;

// The pattern bytes up to the first 00 byte.
std::span<const uint8_t> UpToZero(std::span<const uint8_t> bytes) {
  // F0 F0 00 gives two bytes. A leading 00 gives an empty span, the same as an unset style.
  size_t n = 0;
  while (n < bytes.size() && bytes[n] != 0) ++n;
  return bytes.first(n);
}

// The base class is built first, so its module table gets the first reservation, as LinkModule
// demands. The cells and buffers follow, and raster_ is declared after row_buffer_ because it is
// built with it.
class Kenstrel : public m::LibraryImage {
 public:
  explicit Kenstrel(platform::ImageSpace& space)
      : LibraryImage(space, m::kGrpSlots),
        data_cell_(space.Reserve(4)),
        ansm_cell_(space.Reserve(4)),
        screen_cell_(space.Reserve(4)),
        state_cell_(space.Reserve(4)),
        row_buffer_(space.Reserve(kScreenWidth)),
        mark_block_(space.Reserve(sizeof(platform::bios::MarkBlock))),
        file_buffer_(space.Reserve(kFileChunk)),
        path_(space.Reserve(kPathRoom)),
        raster_(space.machine(), row_buffer_) {
    Bind();
  }

  void Enter(platform::Registers&) override { module_.Start(termination_, kKeepParagraphs); }

 private:
  void Bind() {
    // Any function but 0 selects text mode. Unlike slot 7, this neither resets the clip frame nor
    // paints the background.
    module_.Export<m::GraphicsDriverProcedure>(m::kGrpDriverSlot, [this](uint16_t function) {
      SetMode(function == 0 ? platform::bios::kGraphicsMode : platform::bios::kTextMode);
    });
    // The value passed in is ignored.
    module_.Export<m::OneValueProcedure>(m::kGrpSetUpSlot, [this](uint16_t) { LoadFont(); });
    module_.Export<m::NoArguments>(m::kGrpBeginSlot, [this] { Begin(); });
    module_.Export<m::NoArguments>(m::kGrpEndSlot, [this] { SetMode(platform::bios::kTextMode); });
    using platform::devices::DrawnMark;
    using platform::devices::MarkKind;
    module_.Export<m::DrawLineProcedure>(
        m::kGrpLineSlot,
        [this](int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint16_t colour, uint16_t style) {
          // Just the low four bits of the colour count, so 17 draws as colour 1.
          Draw(DrawnMark{MarkKind::kLine, x0, y0, x1, y1, static_cast<uint8_t>(colour & 0x0F),
                         Bytes(LineStyle(style))});
        });
    module_.Export<m::DrawFillProcedure>(
        m::kGrpFillSlot,
        [this](int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint16_t colour, uint16_t pattern) {
          Draw(DrawnMark{MarkKind::kFill, x0, y0, x1, y1, static_cast<uint8_t>(colour & 0x0F),
                         Bytes(Shading(pattern))});
        });
    module_.Export<m::DrawMarkerProcedure>(
        m::kGrpMarkerSlot, [this](int16_t x, int16_t y, uint16_t colour, uint16_t marker) {
          // A marker is a single point, so both corners of the mark are the same.
          Draw(DrawnMark{MarkKind::kMarker, x, y, x, y, static_cast<uint8_t>(colour & 0x0F),
                         Bytes(MarkerShape(marker))});
        });
    module_.Export<m::DrawTextProcedure>(
        m::kGrpTextSlot,
        [this](int16_t x, int16_t y, uint16_t colour, FarPtr text, uint16_t high, uint16_t upward) {
          // `high` is the highest index, not the length: a text of 10 characters comes with 9.
          Draw(platform::devices::TextMark(x, y, static_cast<uint8_t>(colour & 0x0F), upward != 0,
                                           memory_.String(text, high + 1u)));
        });
    module_.Export<m::DrawClipProcedure>(m::kGrpClipSlot,
                                         [this](int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
                                           raster_.SetClip(x0, y0, x1, y1);
                                         });
    module_.Export<m::DrawShowProcedure>(m::kGrpShowSlot, [this](uint16_t shown) {
      platform::Registers r;
      r.ax.x = shown != 0 ? 0xFF01 : 0xFF00;
      machine_.Interrupt(0x10, r);
    });
    module_.Export<m::ReadRowProcedure>(
        m::kGrpReadRowSlot, [this](uint16_t y, FarPtr buffer) { raster_.ReadRow(y, buffer); });
    module_.Export<m::ReadMarkProcedure>(m::kGrpReadMarkSlot, [this](uint16_t index, FarPtr block) {
      return ReadMark(index, block);
    });
    // The slot receives the cell's address, not its content. A program stores its record's address
    // in the cell, and Data reads it afresh each time.
    module_.ExportCell(qv::interfaces::kGrpDataCellSlot, data_cell_);
    module_.ExportCell(qv::interfaces::kGrpAnsmCellSlot, ansm_cell_);
    module_.ExportCell(qv::interfaces::kGrpScreenCellSlot, screen_cell_);
    module_.ExportCell(qv::interfaces::kGrpStateCellSlot, state_cell_);
  }

  // Copies the pattern out of emulated memory, so a mark does not depend on the program's block
  // staying unchanged.
  static std::vector<uint8_t> Bytes(std::span<const uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
  }

  // Each mark goes into the adapter's drawing record, then onto its pixels:
  // one mark, the record's two readings.
  void Draw(platform::devices::DrawnMark mark) {
    // Clipping has to precede the copy into the block, or the record would get the mark as it was
    // before ClipMark.
    raster_.ClipMark(mark);
    memory_.At<platform::bios::MarkBlock>(mark_block_) = platform::bios::ToBlock(mark);
    MarkCall(platform::bios::kMarkAdd, 0, mark_block_);
    raster_.Draw(mark, font_);
  }

  // Slot 16: mark `index` of the record into the block; the number of marks.
  uint16_t ReadMark(uint16_t index, FarPtr block) {
    // AX carries the function in and the count out, so it is read from the registers that the
    // interrupt left.
    return MarkCall(platform::bios::kMarkRead, index, block).ax.x;
  }

  platform::Registers MarkCall(uint8_t function, uint16_t index, FarPtr block) {
    platform::Registers r;
    r.ax.set_hi(platform::bios::kMarkFunction);
    r.ax.set_lo(function);
    r.cx.x = index;
    r.es = block.segment;
    r.di = block.offset;
    machine_.Interrupt(0x10, r);
    return r;
  }

  void SetMode(uint8_t mode) {
    platform::Registers r;
    // The mode is a single byte, so AH stays 0, the BIOS function that sets the video mode.
    r.ax.x = mode;
    machine_.Interrupt(0x10, r);
  }

  // The graphics data record, or nothing before a program handed one over.
  m::GraphicDataRecord* Data() {
    const FarPtr record = memory_.Pointer(data_cell_);
    return record.IsNil() ? nullptr : &memory_.At<m::GraphicDataRecord>(record);
  }
  m::GraphicPatterns* Patterns() {
    m::GraphicDataRecord* data = Data();
    if (data == nullptr || data->patterns.IsNil()) return nullptr;
    return &memory_.At<m::GraphicPatterns>(data->patterns);
  }

  std::span<const uint8_t> LineStyle(uint16_t style) {
    m::GraphicPatterns* patterns = Patterns();
    // Styles count from 1: style 6 is entry 5, while 0 and 7 give an empty pattern.
    if (patterns == nullptr || style < 1 || style > m::kLineStyles) return {};
    return UpToZero(patterns->line_styles[style - 1]);
  }
  std::span<const uint8_t> Shading(uint16_t pattern) {
    m::GraphicPatterns* patterns = Patterns();
    if (patterns == nullptr || pattern >= m::kShadings) return {};
    // Not cut at a 00 byte as the other two are: here that is a blank row of the cell.
    return patterns->shadings[pattern];
  }
  std::span<const uint8_t> MarkerShape(uint16_t marker) {
    m::GraphicPatterns* patterns = Patterns();
    if (patterns == nullptr || marker < 1 || marker > m::kMarkers) return {};
    return UpToZero(patterns->markers[marker - 1]);
  }

  void Begin() {
    SetMode(platform::bios::kGraphicsMode);
    // Drops a frame left by an earlier slot 13 call, so the new picture has the whole screen.
    raster_.ClipToScreen();
    const m::GraphicDataRecord* data = Data();
    const uint8_t background = data != nullptr ? static_cast<uint8_t>(data->colours[0] & 0x0F) : 0;
    // Background 0 needs no fill, as the mode set has already cleared the screen. The fill goes
    // straight to the raster, so it is not recorded as a mark.
    if (background != 0) raster_.Fill(0, 0, kScreenWidth - 1, kScreenHeight - 1, background, {});
  }

  // The directory of the library's own program file, from the end of its
  // environment: the strings, an empty one, a count word, then the path.
  std::string OwnDirectory() {
    const uint16_t environment =
        memory_.Word(platform::MakeFar(space_.psp(), qv::records::kPrefixEnvironmentOffset));
    // With no environment the font is looked for by its bare name.
    if (environment == 0) return {};
    uint16_t at = 0;
    // Each round skips one string and its NUL. With "A=1", "B=2" and the empty string, `at` stops
    // at 8; the count word is at 9 and the path at 11, hence the + 3.
    while (memory_.Byte(platform::MakeFar(environment, at)) != 0) {
      while (memory_.Byte(platform::MakeFar(environment, at)) != 0) ++at;
      ++at;
    }
    const std::string path =
        memory_.String(platform::MakeFar(environment, static_cast<uint16_t>(at + 3)), kPathRoom);
    // The separator is kept, so the file name can be appended directly; "A:GRP.RLM" gives "A:".
    const size_t slash = path.find_last_of("\\:");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  }

  // Slot 6: the font, through the program's file procedures.
  void LoadFont() {
    const std::string path = OwnDirectory() + kFontFileName;
    m::PutOpenArray(memory_, path_, kPathRoom, path);
    const int16_t handle = machine_.FarCall<m::FileOpenProcedure>(
        Import(m::kGrpOpenSlot), path_, static_cast<uint16_t>(kPathRoom - 1), uint16_t{0});
    // A missing file is reported but is not fatal; the font stays as it was.
    if (handle < 0) {
      Tell(path + " not found for the graphics font");
      return;
    }
    const std::string text =
        m::ReadThrough(machine_, Import(m::kGrpReadSlot), handle, file_buffer_, kFileChunk);
    // Closed before parsing, so a bad font file does not leave the handle open.
    machine_.FarCall<m::FileCloseProcedure>(Import(m::kGrpCloseSlot), handle);
    std::string bad_line;
    // Parse empties the font first, so after an error the glyphs read up to the bad line are what
    // remains.
    if (!font_.Parse(text, bad_line)) Tell("font file error: " + bad_line);
  }

  // A line on the console through the program's procedures.
  void Tell(const std::string& text) {
    // Reuses the path buffer, which is free by now because the open call has returned.
    m::PutOpenArray(memory_, path_, kPathRoom, text);
    machine_.FarCall<m::WriteStringProcedure>(Import(m::kGrpWriteStringSlot), path_,
                                              static_cast<uint16_t>(kPathRoom - 1));
    machine_.FarCall<m::NoArguments>(Import(m::kGrpLineEndSlot));
  }

  FarPtr data_cell_;    // slot 37: the program's graphics data record
  FarPtr ansm_cell_;    // slot 38: the ANSM entry
  FarPtr screen_cell_;  // slot 39: the screen definition record
  FarPtr state_cell_;   // slot 40: the ANSM screen state
  // Handed to raster_ at construction; one byte for each of the screen's columns.
  FarPtr row_buffer_;
  FarPtr mark_block_;  // a mark on its way to the drawing record
  FarPtr file_buffer_;
  FarPtr path_;
  Raster raster_;
  Font font_;
};

}  // namespace

// Describes the library to whatever loads it; the function in it builds a new Kenstrel in the
// image space it is given.
platform::ImageDescription KenstrelImage() {
  return {"Kenstrel", "GRP.RLM", kImageParagraphs,
          [](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
            return std::make_unique<Kenstrel>(space);
          }};
}

}  // namespace libraries::kenstrel
