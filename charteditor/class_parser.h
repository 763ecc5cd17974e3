// ParseClasses: the classes typed for a grouping variable or a histogram,
// up to 32 of them, as 8-byte labels when every word is a text, or as REAL
// upper bounds when every word is a number. Words and numbers mixed, or
// classes of the other kind than the variable's, are refused with message
// 38 and leave no classes. The array lives on the heap (count x 8 bytes for
// labels, count x 4 for bounds); without classes it is NIL with count 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/machine/memory.h"
#include "runtime/storage_selector.h"
#include "runtime/termination.h"
#include "text/conver_token.h"
#include "workarea/work_area_access.h"

namespace qv::charteditor {

inline constexpr uint16_t kClassesNotRead = 38;
inline constexpr uint16_t kClassTextRoom = 256;
inline constexpr uint8_t kClassMemoryExitCode = 1;

enum class ClassKind { kLabels, kBounds };

class ClassParser {
 public:
  ClassParser(platform::Memory& memory, runtime::StorageSelector& storage,
              runtime::Termination& termination, text::ConverToken& conver,
              workarea::MessageProcedure show_message);

  // Frees the previous array, then reads the text. `expected` is the kind
  // the variable takes (none: either). TRUE when the text was refused, or
  // when a bound is not above the one before it (the bounds are kept).
  bool ParseClasses(std::string_view text, platform::FarPtr& classes, uint16_t& count,
                    uint8_t& labels, std::optional<ClassKind> expected = std::nullopt);

 private:
  platform::Memory& memory_;
  runtime::StorageSelector& storage_;
  runtime::Termination& termination_;
  text::ConverToken& conver_;
  workarea::MessageProcedure show_message_;
};

}  // namespace qv::charteditor
