/*
 * Runs a wildcard search through interrupt 21h and gathers the names in a vector. Searches share
 * two reserved buffers, one for the pattern and one that DOS fills with the entry it found. The
 * transfer area is set before the first find call, and a name is copied out before the next call
 * overwrites it.
 */
#include "dataset/directory_search.h"

#include "platform/machine/registers.h"

namespace qv::dataset {

namespace {

constexpr uint16_t kTransferAreaSize = 43;
constexpr uint16_t kFoundNameOffset = 0x1E;  // "NAME.EXT" and NUL
constexpr uint16_t kFoundNameRoom = 13;
constexpr uint16_t kPatternRoom = 66;  // 65 characters and the NUL
constexpr uint16_t kNormalFiles = 0;

}  // namespace

DirectorySearch::DirectorySearch(platform::ImageSpace& space)
    : space_(space),
      transfer_area_(space.Reserve(kTransferAreaSize)),
      pattern_(space.Reserve(kPatternRoom)) {}

std::vector<std::string> DirectorySearch::MatchingFiles(std::string_view pattern) {
  std::vector<std::string> names;
  pattern = pattern.substr(0, pattern.find('\0'));
  if (pattern.empty() || pattern.size() >= kPatternRoom) return names;
  platform::Machine& machine = space_.machine();
  machine.memory().SetString(pattern_, std::string(pattern), kPatternRoom);

  platform::Registers r;
  r.ax.set_hi(0x1A);
  r.ds = transfer_area_.segment;
  r.dx.x = transfer_area_.offset;
  machine.Interrupt(0x21, r);

  r = platform::Registers{};
  r.ax.set_hi(0x4E);
  r.cx.x = kNormalFiles;
  r.ds = pattern_.segment;
  r.dx.x = pattern_.offset;
  machine.Interrupt(0x21, r);
  // A set carry flag means no match or no further one, so a failed first call gives an empty list.
  while (!r.carry()) {
    names.push_back(machine.memory().String(transfer_area_.Plus(kFoundNameOffset), kFoundNameRoom));
    r = platform::Registers{};
    r.ax.set_hi(0x4F);
    machine.Interrupt(0x21, r);
  }
  return names;
}

}  // namespace qv::dataset
