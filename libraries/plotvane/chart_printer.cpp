/*
 * Turns a chart frame into the bytes a printer or a chart file takes. ReadPrinterSpec copies a
 * definition out of program memory, and PrinterOutput picks the layout from its device: a PNG of
 * the frame itself, a bitmap, raster rows or column bands. Dots answers whether a place holds a
 * dot, so the layouts need not know the orientation; Output gathers the bytes and fills counts
 * into the codes. For printers the order is init, then line code, data and row code for a row or
 * band, then tail and end.
 */
#include "libraries/plotvane/chart_printer.h"

#include <algorithm>

#include "platform/devices/png_image.h"

namespace libraries::plotvane {
namespace {

using platform::devices::GraphicsFrame;

std::string ReadCode(platform::Memory& memory, const qv::interfaces::CodeString& code) {
  if (code.length == 0 || code.bytes.IsNil()) return {};
  auto bytes = memory.Bytes(code.bytes, code.length);
  // The length counts the final NUL, which is dropped here; a length of 1 gives an empty code.
  return std::string(bytes.begin(), bytes.end() - 1);
}

// The chart's dots as printed: turned or not.
class Dots {
 public:
  Dots(const GraphicsFrame& frame, uint8_t background, bool turned)
      : frame_(frame), background_(background), turned_(turned) {}
  uint16_t width() const { return turned_ ? frame_.height : frame_.width; }
  uint16_t height() const { return turned_ ? frame_.width : frame_.height; }
  // Turned, with a frame 350 high, place (0, 0) reads the frame at (0, 349).
  bool At(uint16_t x, uint16_t y) const {
    // Places outside hold no dot, so a layout may run past the edge: 350 lines in bands of 24 end
    // with a band from 336 to 359, its last ten lines blank.
    if (x >= width() || y >= height()) return false;
    // Turned a quarter clockwise: the chart's left edge on top, its bottom
    // on the left.
    const uint8_t pixel =
        turned_ ? frame_.At(y, static_cast<uint16_t>(frame_.height - 1 - x)) : frame_.At(x, y);
    return pixel != background_;
  }

 private:
  const GraphicsFrame& frame_;
  uint8_t background_;
  bool turned_;
};

class Output {
 public:
  explicit Output(const PrinterSpec& printer) : printer_(printer) {}

  void Bytes(const std::string& bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  void Byte(uint8_t byte) { out_.push_back(byte); }
  // A code string with its parts put in, their count bytes made of `count`.
  void Code(const std::string& code, uint32_t count) {
    // A byte from kPartMarker up stands for a part; where that part is empty or out of range, the
    // byte goes out as it is. Parts are not searched for markers again.
    for (const char c : code) {
      const auto byte = static_cast<uint8_t>(c);
      const unsigned part = byte - qv::interfaces::kPartMarker;
      if (byte >= qv::interfaces::kPartMarker && part < qv::interfaces::kPrinterParts &&
          !printer_.parts[part].empty()) {
        for (const char p : printer_.parts[part]) Byte(CountByte(static_cast<uint8_t>(p), count));
      } else {
        Byte(byte);
      }
    }
  }
  std::vector<uint8_t>& bytes() { return out_; }

 private:
  // Bytes 0 and 1 of a part become the count's low and high byte, 2 to 5 its last four decimal
  // digits, and others stay. A count of 640 gives 128 and 2, or "0640".
  static uint8_t CountByte(uint8_t p, uint32_t count) {
    switch (p) {
      case 0:
        return static_cast<uint8_t>(count & 0xFF);
      case 1:
        return static_cast<uint8_t>((count >> 8) & 0xFF);
      case 2:
        return static_cast<uint8_t>('0' + count / 1000 % 10);
      case 3:
        return static_cast<uint8_t>('0' + count / 100 % 10);
      case 4:
        return static_cast<uint8_t>('0' + count / 10 % 10);
      case 5:
        return static_cast<uint8_t>('0' + count % 10);
      default:
        return p;
    }
  }

  const PrinterSpec& printer_;
  std::vector<uint8_t> out_;
};

uint8_t Bit(bool top_bit_first, unsigned index) {
  return static_cast<uint8_t>(top_bit_first ? 0x80 >> index : 1 << index);
}

void Bitmap(const Dots& dots, const PrinterSpec& printer, Output& out) {
  // Sent with Bytes, not Code, so nothing in it is taken for a part marker.
  out.Bytes(printer.init);
  out.Bytes(std::to_string(dots.width()) + " " + std::to_string(dots.height()) + "\n");
  for (uint16_t y = 0; y < dots.height(); ++y)
    for (uint16_t x = 0; x < dots.width(); x += 8) {
      uint8_t byte = 0;
      for (unsigned b = 0; b < 8; ++b)
        if (dots.At(static_cast<uint16_t>(x + b), y)) byte |= Bit(true, b);
      out.Byte(byte);
    }
}

void Columns(const Dots& dots, const PrinterSpec& printer, uint16_t width, Output& out) {
  // A height of 0 would keep `top` from advancing and the loop from ending.
  const uint16_t height = std::max<uint16_t>(printer.height, 1);
  const unsigned bytes_a_column = (height + 7u) / 8u;
  for (uint32_t top = 0; top < dots.height(); top += height) {
    // Held back until the band is read, because the line code that goes before it carries the
    // count left after trimming.
    std::vector<uint8_t> data;
    uint32_t count = width;
    for (uint16_t x = 0; x < width; ++x)
      for (unsigned b = 0; b < bytes_a_column; ++b) {
        uint8_t byte = 0;
        for (unsigned i = 0; i < 8 && b * 8 + i < height; ++i)
          if (dots.At(x, static_cast<uint16_t>(top + b * 8 + i)))
            byte |= Bit(printer.top_bit_first, i);
        data.push_back(byte);
      }
    if (printer.device == qv::interfaces::kTrimmedColumnPrinter) {
      // The band ends at its last column with a dot.
      const auto column = [&](uint32_t x) { return data.begin() + x * bytes_a_column; };
      while (count > 0 &&
             std::all_of(column(count - 1), column(count), [](uint8_t b) { return b == 0; }))
        --count;
      data.resize(size_t{count} * bytes_a_column);
    }
    // A band trimmed down to nothing sends no line code or data, but its row code still goes out.
    if (count > 0) {
      out.Code(printer.line, count);
      out.bytes().insert(out.bytes().end(), data.begin(), data.end());
    }
    out.Code(printer.row, count);
  }
}

void Rows(const Dots& dots, const PrinterSpec& printer, uint16_t width, Output& out) {
  // The count here is in bytes, rounded up: 100 dots make 13.
  const uint32_t count = (width + 7u) / 8u;
  for (uint16_t y = 0; y < dots.height(); ++y) {
    out.Code(printer.line, count);
    for (uint16_t x = 0; x < width; x += 8) {
      uint8_t byte = 0;
      // The check against width keeps out dots that the cut removed but Dots still has.
      for (unsigned b = 0; b < 8 && x + b < width; ++b)
        if (dots.At(static_cast<uint16_t>(x + b), y)) byte |= Bit(printer.top_bit_first, b);
      out.Byte(byte);
    }
    out.Code(printer.row, count);
  }
}

}  // namespace

PrinterSpec ReadPrinterSpec(platform::Memory& memory, platform::FarPtr definition) {
  const qv::interfaces::PrinterDefinition& record =
      memory.At<qv::interfaces::PrinterDefinition>(definition);
  PrinterSpec spec;
  spec.device = record.device;
  spec.height = record.height;
  spec.width = record.width;
  spec.top_bit_first = record.bit_order != 0;
  spec.turned = record.orientation != 0;
  // The codes are copied into strings, so the definition may be released afterwards, as
  // BitmapBytes in plotvane.cpp does.
  spec.name = ReadCode(memory, record.name);
  spec.init = ReadCode(memory, record.init);
  spec.line = ReadCode(memory, record.line);
  spec.row = ReadCode(memory, record.row);
  spec.tail = ReadCode(memory, record.tail);
  spec.end = ReadCode(memory, record.end);
  for (uint16_t i = 0; i < qv::interfaces::kPrinterParts; ++i)
    spec.parts[i] = ReadCode(memory, record.parts[i]);
  return spec;
}

std::vector<uint8_t> PrinterOutput(const GraphicsFrame& frame, uint8_t background,
                                   const PrinterSpec& printer) {
  if (printer.device == qv::interfaces::kPngFile) return platform::devices::EncodePng(frame);
  Output out(printer);
  const bool bitmap = printer.device == qv::interfaces::kBitmapFile;
  // A bitmap file ignores the turn, and it returns below before the width limit applies.
  const Dots dots(frame, background, !bitmap && printer.turned);
  if (bitmap) {
    Bitmap(dots, printer, out);
    return std::move(out.bytes());
  }
  const uint16_t width =
      printer.width > 0 ? std::min<uint16_t>(printer.width, dots.width()) : dots.width();
  out.Code(printer.init, width);
  if (printer.device == qv::interfaces::kRowPrinter)
    Rows(dots, printer, width, out);
  else
    Columns(dots, printer, width, out);
  out.Code(printer.tail, width);
  out.Code(printer.end, width);
  return std::move(out.bytes());
}

}  // namespace libraries::plotvane
