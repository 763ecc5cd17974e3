/*
 * Reads and writes one screen, its header, field table and character cells, as bytes in the
 * program's memory. The object holds only the address, so several objects on the same image see
 * the same data, and copying the bytes copies the screen. Clear must have written the header
 * before cells are used, because cell addresses are worked out from the column count stored there.
 * Field numbers run from 1 to 255; for others reads give an undefined field or false and writes do
 * nothing.
 */
#include "libraries/tamsolin/screen_image.h"

namespace libraries::tamsolin {

bool ScreenImage::Holds(uint16_t rows, uint16_t columns) {
  return memory_->Word(image_) == kImageMagic && Byte(2) == rows && Byte(3) == columns;
}

void ScreenImage::Clear(uint16_t rows, uint16_t columns, uint8_t number) {
  // Zeros make every field undefined, since a width of 0 means no field, and also clear the flags
  // and the start and current field.
  memory_->Fill(image_, kFieldBytes, 0);
  memory_->Fill(image_.Plus(kFieldBytes), static_cast<uint32_t>(rows) * columns, ' ');
  memory_->SetWord(image_, kImageMagic);
  SetByte(2, static_cast<uint8_t>(rows));
  SetByte(3, static_cast<uint8_t>(columns));
  SetByte(7, number);
}

void ScreenImage::SetStart(uint8_t field, uint8_t column) {
  SetByte(4, field);
  SetByte(5, column);
}

Field ScreenImage::GetField(uint16_t n) {
  Field field;
  if (n == 0 || n > 255) return field;
  const platform::FarPtr entry = image_.Plus(static_cast<uint16_t>(kFields + 4 * (n - 1)));
  const uint8_t place = memory_->Byte(entry);
  // The byte 45h means row 5 and, from its high bits 01, a height of 2.
  field.row = place & 0x3F;
  field.height = static_cast<uint8_t>((place >> 6) + 1);
  field.column = memory_->Byte(entry.Plus(1));
  field.width = memory_->Byte(entry.Plus(2));
  field.attribute = memory_->Byte(entry.Plus(3));
  // Four modes share a byte: field 5 has its mode in byte 47h, bits 2 and 3.
  field.mode = (Byte(static_cast<uint16_t>(kModes + n / 4)) >> (2 * (n % 4))) & 3;
  return field;
}

void ScreenImage::SetField(uint16_t n, const Field& field) {
  if (n == 0 || n > 255) return;
  const platform::FarPtr entry = image_.Plus(static_cast<uint16_t>(kFields + 4 * (n - 1)));
  // The height must be 1 to 4 and the row below 64, or they do not fit their bits.
  memory_->SetByte(entry, static_cast<uint8_t>((field.row & 0x3F) | ((field.height - 1) << 6)));
  memory_->SetByte(entry.Plus(1), field.column);
  memory_->SetByte(entry.Plus(2), field.width);
  memory_->SetByte(entry.Plus(3), field.attribute);
  const uint16_t modes = static_cast<uint16_t>(kModes + n / 4);
  const int shift = 2 * (n % 4);
  // The other three modes in this byte must survive, so only the two bits of this field are
  // replaced.
  SetByte(modes, static_cast<uint8_t>((Byte(modes) & ~(3 << shift)) | ((field.mode & 3) << shift)));
}

void ScreenImage::RemoveField(uint16_t n) {
  const Field field = GetField(n);
  if (!field.defined()) return;
  // The cells are blanked while the field's place is still known; SetField then overwrites it.
  for (uint16_t i = 0; i < field.capacity(); ++i) SetFieldCell(field, i, ' ');
  SetField(n, Field{});
  SetChanged(n, false);
}

bool ScreenImage::Changed(uint16_t n) {
  if (n == 0 || n > 255) return false;
  return (Byte(static_cast<uint16_t>(kChanged + n / 8)) >> (n % 8)) & 1;
}

void ScreenImage::SetChanged(uint16_t n, bool changed) {
  if (n == 0 || n > 255) return;
  const uint16_t at = static_cast<uint16_t>(kChanged + n / 8);
  const uint8_t bit = static_cast<uint8_t>(1 << (n % 8));
  SetByte(at, static_cast<uint8_t>(changed ? (Byte(at) | bit) : (Byte(at) & ~bit)));
}

void ScreenImage::ClearChanged() { memory_->Fill(image_.Plus(kChanged), 32, 0); }

platform::FarPtr ScreenImage::CellAddress(uint16_t row, uint16_t column) {
  // On 80 columns, row 2, column 5 is at 1186 + 165 = 1351.
  return image_.Plus(static_cast<uint16_t>(kFieldBytes + row * columns() + column));
}

uint8_t ScreenImage::CellAt(uint16_t row, uint16_t column) {
  return memory_->Byte(CellAddress(row, column));
}

void ScreenImage::SetCell(uint16_t row, uint16_t column, uint8_t character) {
  memory_->SetByte(CellAddress(row, column), character);
}

uint8_t ScreenImage::FieldCell(const Field& field, uint16_t index) {
  // In a field 20 wide, index 25 is the sixth cell of its second row. The width must not be 0;
  // loops over capacity() keep to this because an undefined field has capacity 0.
  return CellAt(static_cast<uint16_t>(field.row + index / field.width),
                static_cast<uint16_t>(field.column + index % field.width));
}

void ScreenImage::SetFieldCell(const Field& field, uint16_t index, uint8_t character) {
  SetCell(static_cast<uint16_t>(field.row + index / field.width),
          static_cast<uint16_t>(field.column + index % field.width), character);
}

std::string ScreenImage::Text(uint16_t n) {
  const Field field = GetField(n);
  std::string text;
  for (uint16_t i = 0; i < field.capacity(); ++i) text += static_cast<char>(FieldCell(field, i));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void ScreenImage::SetText(uint16_t n, std::string_view text) {
  const Field field = GetField(n);
  for (uint16_t i = 0; i < field.capacity(); ++i) {
    const uint8_t character = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
    // Zero bytes are stored as blanks, so that they count as empty when Text cuts the end.
    SetFieldCell(field, i, character == 0 ? ' ' : character);
  }
}

void ScreenImage::SetRow(uint16_t row, std::string_view text) {
  for (uint16_t column = 0; column < columns(); ++column) {
    const uint8_t character = column < text.size() ? static_cast<uint8_t>(text[column]) : ' ';
    SetCell(row, column, character == 0 ? ' ' : character);
  }
}

}  // namespace libraries::tamsolin
