// Field places as the screens of the chart editor give them: lines and
// columns count from 1 (line 1 the top of the screen). The screen library
// counts rows and columns from 0.
#pragma once

#include <cstdint>

#include "modules/ansm.h"

namespace qv::definitions {

inline void DefineLineField(modules::ANSM& ansm, uint16_t field, uint16_t line, uint16_t column,
                            uint16_t width, uint16_t kind, uint16_t colour) {
  ansm.DefineField(field, static_cast<uint16_t>(line - 1), static_cast<uint16_t>(column - 1), 1,
                   width, kind, colour);
}

}  // namespace qv::definitions
