/*
 * Turns one typed line into a class array in program memory. The line is scanned into a fixed
 * token table and judged as a whole, so a new array is allocated only once the text is accepted.
 * Pointer, count and label flag belong together: the next call works out the size of the block to
 * free from them.
 */
#include "charteditor/class_parser.h"

#include <array>
#include <bit>

#include "records/data_cell.h"
#include "records/work_area.h"

namespace qv::charteditor {
namespace {

constexpr uint16_t kNoMemory = 50;
constexpr uint16_t kLabelSize = 8;
constexpr uint16_t kBoundSize = 4;
constexpr float kLowestBound = -1.0E37f;

}  // namespace

ClassParser::ClassParser(platform::Memory& memory, runtime::StorageSelector& storage,
                         runtime::Termination& termination, text::ConverToken& conver,
                         workarea::MessageProcedure show_message)
    : memory_(memory),
      storage_(storage),
      termination_(termination),
      conver_(conver),
      show_message_(std::move(show_message)) {}

bool ClassParser::ParseClasses(std::string_view text, platform::FarPtr& classes, uint16_t& count,
                               uint8_t& labels, std::optional<ClassKind> expected) {
  // Must run before the resets below, as the old count and flag give the size: 3 labels free 24
  // bytes, 3 bounds 12.
  if (!classes.IsNil())
    storage_.Deallocate(classes, static_cast<uint16_t>(count * (labels ? kLabelSize : kBoundSize)));
  classes = platform::kNil;
  count = 0;
  labels = 0;

  std::array<text::Token, records::kMaxClasses> tokens{};
  const uint16_t read = conver_.ScanTokens(text.substr(0, kClassTextRoom), tokens);
  if (read == 0) return false;
  uint16_t words = 0;
  for (uint16_t k = 0; k < read; ++k)
    if (!records::IsNumber(tokens[k])) ++words;
  // A mixed line counts as bounds here, but the next test refuses it: 1 word among 3 tokens is
  // neither 0 nor 3.
  const ClassKind kind = words == read ? ClassKind::kLabels : ClassKind::kBounds;
  if ((words != 0 && words != read) || (expected && *expected != kind)) {
    show_message_(kClassesNotRead, "");
    return true;
  }

  const uint16_t size = kind == ClassKind::kLabels ? kLabelSize : kBoundSize;
  storage_.Allocate(classes, static_cast<uint16_t>(read * size));
  if (classes.IsNil()) {
    show_message_(kNoMemory, "seperator");
    termination_.Halt(kClassMemoryExitCode);
  }
  count = read;
  labels = kind == ClassKind::kLabels ? 1 : 0;
  bool not_increasing = false;
  float previous = kLowestBound;
  for (uint16_t k = 0; k < read; ++k) {
    const platform::FarPtr at = classes.Plus(static_cast<uint16_t>(k * size));
    if (kind == ClassKind::kLabels) {
      for (uint16_t b = 0; b < kLabelSize; ++b)
        memory_.SetByte(at.Plus(b), static_cast<uint8_t>(tokens[k].bytes[b]));
      continue;
    }
    const float bound = records::RealOf(tokens[k]);
    memory_.SetDoubleWord(at, std::bit_cast<uint32_t>(bound));
    // The negated test also catches a NaN. `previous` stays at the highest bound so far: in 1, 5,
    // 3, 4 both 3 and 4 are held against 5.
    if (!(bound > previous))
      not_increasing = true;
    else
      previous = bound;
  }
  return not_increasing;
}

}  // namespace qv::charteditor
