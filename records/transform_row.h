// One row of the transform table, 32 bytes little-endian, and the transform
// codes. A row whose result name starts with a zero word ends the table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/data_cell.h"

namespace qv::records {

enum class TransformCode : uint16_t {
  kNone = 0,  // row disabled
  kPlus = 1,
  kTimes = 2,
  kDivide = 3,
  kMinus = 4,
  kPower = 5,
  kExp = 6,
  kLog = 7,
  kSqrt = 8,
  kTan = 9,
  kAtan = 10,
  kSin = 11,
  kCos = 12,
  kAbs = 13,
};

// Codes above this one are passed to the transform library unchanged.
inline constexpr uint16_t kLastTransformCode = 13;

// Text forms of codes 0 to 13; higher codes are written as numbers.
inline constexpr std::array<std::string_view, kLastTransformCode + 1> kTransformCodeTexts = {
    "????", "+", "*", "/", "-", "**", "exp", "log", "sqrt", "tan", "atan", "sin", "cos", "abs"};

// The operation as it is typed and saved: its text, or a code above the
// named ones as a number.
inline std::string OperationText(uint16_t code) {
  if (code <= kLastTransformCode) return std::string(kTransformCodeTexts[code]);
  return std::to_string(code);
}

struct __attribute__((packed)) TransformRow {
  uint16_t code;               // 00h: TransformCode; 0 = row disabled
  uint16_t result_variable;    // 02h
  uint16_t operand1_variable;  // 04h: when operand 1 is a name
  uint16_t operand2_variable;  // 06h: when operand 2 is a name
  char result_name[8];         // 08h
  Operand operand1;            // 10h
  Operand operand2;            // 18h: the lone operand of the functions
};
static_assert(sizeof(TransformRow) == 32);
static_assert(offsetof(TransformRow, result_variable) == 0x02);
static_assert(offsetof(TransformRow, operand1_variable) == 0x04);
static_assert(offsetof(TransformRow, operand2_variable) == 0x06);
static_assert(offsetof(TransformRow, result_name) == 0x08);
static_assert(offsetof(TransformRow, operand1) == 0x10);
static_assert(offsetof(TransformRow, operand2) == 0x18);

}  // namespace qv::records
