/*
 * Turns a table's scroll offset into that of the previous or next page, both by the same step.
 */
#include "charteditor/pager.h"

namespace qv::charteditor {
namespace {

uint16_t Step(const Pager& pager) {
  return pager.lines > pager.overlap ? static_cast<uint16_t>(pager.lines - pager.overlap) : 1;
}

}  // namespace

uint16_t Pager::Back(uint16_t first) const {
  return first > lines ? static_cast<uint16_t>(first - Step(*this)) : 0;
}

uint16_t Pager::Forward(uint16_t first, uint16_t total) const {
  return uint32_t{first} + lines < total ? static_cast<uint16_t>(first + Step(*this)) : first;
}

}  // namespace qv::charteditor
