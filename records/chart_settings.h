// The chart settings record, 198 bytes: created by the chart editor in the
// root loader's heap and kept by the run between programs through the
// LoaderBlock's ChartSettingsPointer. It holds what the chart initialisation
// derived (the data grid's geometry, the definition directory) and the
// records it loaded (chart messages, screen definition and its table, the
// graphic data).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine/far_ptr.h"

namespace qv::records {

inline constexpr uint16_t kDefinitionDirectoryLength = 80;

struct __attribute__((packed)) ChartSettings {
  platform::FarPtr chart_record;                          // 00h: ChartRecord, NIL between charts
  platform::FarPtr chart_format;                          // 04h: ChartFormat, NIL between charts
  uint16_t grid_lines;                                    // 08h: data lines of the grid
  uint16_t grid_width;                                    // 0Ah: screen columns - 5
  uint16_t grid_columns;                                  // 0Ch
  uint16_t column_width;                                  // 0Eh
  uint16_t first_grid_field;                              // 10h
  uint16_t last_grid_field;                               // 12h
  char short_text[2];                                     // 14h
  char definition_directory[kDefinitionDirectoryLength];  // 16h: ending with a backslash
  platform::FarPtr chart_messages;     // 66h: MessageTable of the chart message file
  platform::FarPtr screen_definition;  // 6Ah: ScreenDefinitionRecord
  platform::FarPtr screen_image;       // 6Eh: copy of the record's screen image
  platform::FarPtr screen_table;       // 72h: copy of the record's screen table
  platform::FarPtr graphic_data;       // 76h
  uint8_t reserved[76];                // 7Ah
};
static_assert(sizeof(ChartSettings) == 198);
static_assert(offsetof(ChartSettings, chart_format) == 0x04);
static_assert(offsetof(ChartSettings, grid_lines) == 0x08);
static_assert(offsetof(ChartSettings, last_grid_field) == 0x12);
static_assert(offsetof(ChartSettings, definition_directory) == 0x16);
static_assert(offsetof(ChartSettings, chart_messages) == 0x66);
static_assert(offsetof(ChartSettings, screen_table) == 0x72);
static_assert(offsetof(ChartSettings, graphic_data) == 0x76);

}  // namespace qv::records
