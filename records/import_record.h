// The import record of one start-up, allocated zero-filled before reading and
// freed once the data are in the work area; the converters hand their
// columns and observations back through it. Column nodes describe the
// declared fields in declaration order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine/far_ptr.h"
#include "records/data_cell.h"
#include "records/variable_descriptor.h"

namespace qv::records {

inline constexpr uint16_t kMaxColumns = 255;
inline constexpr uint16_t kImportLineLength = 1024;

// RelationCode values.
enum RelationCode : uint16_t {
  kNoRelation = 0,
  kBetween = 1,
  kNotAbove = 2,
  kNotBelow = 3,
  kUnequal = 4,
  kEqual = 5,
};

struct __attribute__((packed)) ColumnNode {
  platform::FarPtr next;          // 00h
  VariableDescriptor descriptor;  // 04h: copied into RelationStore
  uint16_t RelationCode;          // 33h
  DataCell operand1;              // 35h: lower bound of "between"
  DataCell operand2;              // 3Dh: the bound or value compared with
  uint16_t position;              // 45h: field position in the current file; 0 until declared
  uint16_t first_character;       // 47h: fixed-column field; 0 for free format
  uint16_t last_character;        // 49h
  char kind;                      // 4Bh: '#' numeric or '@' label, as declared
};
static_assert(sizeof(ColumnNode) == 0x4C);
static_assert(offsetof(ColumnNode, descriptor) == 0x04);
static_assert(offsetof(ColumnNode, RelationCode) == 0x33);
static_assert(offsetof(ColumnNode, operand1) == 0x35);
static_assert(offsetof(ColumnNode, position) == 0x45);
static_assert(offsetof(ColumnNode, kind) == 0x4B);

struct __attribute__((packed)) ImportRecord {
  platform::FarPtr columns;                   // head of the ColumnNode list
  uint16_t NameColumn;                        // column of "$name", 0 if none
  uint16_t ExtentColumn;                      // column of "$extent", 0 if none
  uint16_t generated_columns;                 // how many of the two are present
  uint16_t open_inputs;                       // depth of nested text inputs
  platform::FarPtr observations;              // chain of observation rows; NIL until the first line
  DataCell current_observation[kMaxColumns];  // cell k-1 belongs to column k
  char first_path[66];
  char line[kImportLineLength];
  char current_path[66];
  char drive;
  char directory[66];
  char file_name[8];
  char extension[8];
  uint8_t StayResidentHint;
  uint8_t RelationsPresent;
};
static_assert(offsetof(ImportRecord, observations) == 0x0C);
static_assert(offsetof(ImportRecord, current_observation) == 0x10);
static_assert(offsetof(ImportRecord, first_path) == 0x10 + 8 * kMaxColumns);
static_assert(offsetof(ImportRecord, line) == offsetof(ImportRecord, first_path) + 66);
static_assert(offsetof(ImportRecord, drive) == offsetof(ImportRecord, current_path) + 66);
static_assert(offsetof(ImportRecord, StayResidentHint) == offsetof(ImportRecord, extension) + 8);
static_assert(sizeof(ImportRecord) == 3297);

}  // namespace qv::records
