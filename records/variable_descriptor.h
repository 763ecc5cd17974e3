// The descriptor of one variable: an item of RelationStore (base variables)
// or VariableStore (derived variables), and the descriptor of a ColumnNode.
// A label variable keeps its lowest and highest label, 8 characters each,
// over the numeric range fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qv::records {

struct __attribute__((packed)) VariableDescriptor {
  char name[8];               // 00h
  uint16_t number;            // 08h: 1-255 numeric, 256+k derived, 512+j label
  uint8_t selected;           // 0Ah
  uint8_t label;              // 0Bh: a label (text) variable
  uint8_t alternative_range;  // 0Ch: use the alternative minimum and maximum
  uint8_t HiddenFlag;         // 0Dh
  uint8_t in_model;           // 0Eh: regressor of the current regression
  union __attribute__((packed)) {
    struct __attribute__((packed)) {
      float mean;                 // 0Fh: the sum while loading, then the mean
      float minimum;              // 13h
      float maximum;              // 17h
      float alternative_minimum;  // 1Bh
    };
    struct __attribute__((packed)) {
      char lowest_label[8];   // 0Fh
      char highest_label[8];  // 17h
    };
  };
  float alternative_maximum;  // 1Fh
  float coefficient;          // 23h: regression coefficient or F8 mean
  float statistic2;           // 27h: standard deviation or bootstrap mean
  float statistic3;           // 2Bh: scale, correlation or bootstrap deviation
};
static_assert(sizeof(VariableDescriptor) == 47);
static_assert(offsetof(VariableDescriptor, number) == 0x08);
static_assert(offsetof(VariableDescriptor, in_model) == 0x0E);
static_assert(offsetof(VariableDescriptor, mean) == 0x0F);
static_assert(offsetof(VariableDescriptor, lowest_label) == 0x0F);
static_assert(offsetof(VariableDescriptor, minimum) == 0x13);
static_assert(offsetof(VariableDescriptor, maximum) == 0x17);
static_assert(offsetof(VariableDescriptor, highest_label) == 0x17);
static_assert(offsetof(VariableDescriptor, alternative_minimum) == 0x1B);
static_assert(offsetof(VariableDescriptor, alternative_maximum) == 0x1F);
static_assert(offsetof(VariableDescriptor, statistic3) == 0x2B);

// A label variable's typed range: its lowest and highest label, 8 bytes
// each, in the 16 bytes from 1Fh (the alternative maximum and the three
// statistics, which a label variable leaves unused).
struct LabelRange {
  char low[8];
  char high[8];
};
inline constexpr size_t kLabelRangeOffset = offsetof(VariableDescriptor, alternative_maximum);
static_assert(kLabelRangeOffset + sizeof(LabelRange) == sizeof(VariableDescriptor));

inline LabelRange LabelRangeOf(const VariableDescriptor& d) {
  LabelRange range;
  std::memcpy(&range, reinterpret_cast<const char*>(&d) + kLabelRangeOffset, sizeof range);
  return range;
}
inline void SetLabelRange(VariableDescriptor& d, const LabelRange& range) {
  std::memcpy(reinterpret_cast<char*>(&d) + kLabelRangeOffset, &range, sizeof range);
}

// Variable numbering.
inline constexpr uint16_t kDerivedBase = 256;
inline constexpr uint16_t kLabelBase = 512;
inline constexpr uint16_t kReplicationBase = 768;

}  // namespace qv::records
