// The screen image: one whole screen of the library in the program's
// memory, so that a copy of it (a saved screen of the screen table) brings
// the screen back with its texts and fields. 1186 bytes of fields and
// header, then one byte (a code page 437 character) per cell:
//   000h  word  'TS' once the image holds a screen
//   002h  byte  rows          003h  byte  columns
//   004h  byte  start field   005h  byte  start column (slot 20)
//   006h  byte  current field 007h  byte  screen number (slot 26)
//   008h  byte  flags: 1 title line set, 2 help line set
//   046h  64 bytes: field modes, 2 bits per field number
//   086h  32 bytes: changed flags, 1 bit per field number
//   0A6h  255 x 4 bytes: fields 1 to 255: row (low 6 bits) and height less
//         1 (high 2 bits), column, width (0: no field), attribute
//   4A2h  the cells, row by row
// Cell attributes are not kept: they follow from the fields, the lines and
// the screen definition record's colours when the screen is drawn.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine/memory.h"

namespace libraries::tamsolin {

inline constexpr uint16_t kImageMagic = 0x5354;  // "TS"
inline constexpr uint8_t kTitleSet = 1;
inline constexpr uint8_t kHelpSet = 2;
inline constexpr uint8_t kMostFieldRows = 4;

enum FieldMode : uint8_t {
  kShownOnly = 0,
  kInput = 1,
  kReplacedInput = 2,  // the first character typed replaces the text
};

struct Field {
  uint8_t row = 0;
  uint8_t column = 0;
  uint8_t width = 0;  // 0: not defined
  uint8_t height = 1;
  uint8_t attribute = 0;
  uint8_t mode = kShownOnly;

  bool defined() const { return width != 0; }
  bool editable() const { return defined() && mode != kShownOnly; }
  uint16_t capacity() const { return static_cast<uint16_t>(width * height); }
};

class ScreenImage {
 public:
  static constexpr uint16_t kFieldBytes = 1186;
  static constexpr uint32_t Size(uint16_t rows, uint16_t columns) {
    return kFieldBytes + static_cast<uint32_t>(rows) * columns;
  }

  ScreenImage(platform::Memory& memory, platform::FarPtr image) : memory_(&memory), image_(image) {}

  platform::FarPtr address() const { return image_; }
  // Whether the image holds a screen of this geometry.
  bool Holds(uint16_t rows, uint16_t columns);
  // An empty screen: blank cells, no fields, no lines.
  void Clear(uint16_t rows, uint16_t columns, uint8_t number);

  uint16_t columns() { return Byte(3); }
  uint8_t start_field() { return Byte(4); }
  uint8_t start_column() { return Byte(5); }
  void SetStart(uint8_t field, uint8_t column);
  uint8_t current_field() { return Byte(6); }
  void set_current_field(uint8_t field) { SetByte(6, field); }
  uint8_t number() { return Byte(7); }
  uint8_t flags() { return Byte(8); }
  void set_flags(uint8_t flags) { SetByte(8, flags); }

  Field GetField(uint16_t n);
  void SetField(uint16_t n, const Field& field);
  // Forgets the field and blanks its cells.
  void RemoveField(uint16_t n);

  bool Changed(uint16_t n);
  void SetChanged(uint16_t n, bool changed);
  void ClearChanged();

  uint8_t CellAt(uint16_t row, uint16_t column);
  void SetCell(uint16_t row, uint16_t column, uint8_t character);
  // The cell of position `index` of a field (row by row within it).
  uint8_t FieldCell(const Field& field, uint16_t index);
  void SetFieldCell(const Field& field, uint16_t index, uint8_t character);

  // A field's text: its cells without the trailing blanks.
  std::string Text(uint16_t n);
  // Writes the text into the field's cells, blank after it, cut to fit.
  void SetText(uint16_t n, std::string_view text);
  // A whole row, cut or blank-filled.
  void SetRow(uint16_t row, std::string_view text);

 private:
  static constexpr uint16_t kModes = 0x46;
  static constexpr uint16_t kChanged = 0x86;
  static constexpr uint16_t kFields = 0xA6;

  uint8_t Byte(uint16_t offset) { return memory_->Byte(image_.Plus(offset)); }
  void SetByte(uint16_t offset, uint8_t value) { memory_->SetByte(image_.Plus(offset), value); }
  platform::FarPtr CellAddress(uint16_t row, uint16_t column);

  platform::Memory* memory_;
  platform::FarPtr image_;
};

}  // namespace libraries::tamsolin
