/*
 * Finds one variable by walking a program's environment strings in order up to the first whose
 * name matches.
 */
#include "storage/environment.h"

#include "platform/machine/far_ptr.h"
#include "records/program_prefix.h"
#include "runtime/ascii_case.h"

namespace qv::storage {
namespace {

// DOS keeps an environment within 32 KiB; a block without its ending empty
// string is not read beyond that.
constexpr uint32_t kEnvironmentLimit = 0x8000;

bool SameName(std::string_view entry_name, std::string_view name) {
  if (entry_name.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (runtime::AsciiUpper(entry_name[i]) != runtime::AsciiUpper(name[i])) return false;
  }
  return true;
}

}  // namespace

std::string EnvironmentValue(platform::Memory& memory, uint16_t psp, std::string_view name) {
  const uint16_t segment = memory.Word(platform::MakeFar(psp, records::kPrefixEnvironmentOffset));
  // Segment 0 means there is no block; reading on would take low memory for strings.
  if (segment == 0) return {};
  uint32_t at = 0;
  while (at < kEnvironmentLimit) {
    const std::string entry = memory.String(platform::MakeFar(segment, static_cast<uint16_t>(at)),
                                            kEnvironmentLimit - at);
    if (entry.empty()) break;
    const size_t equals = entry.find('=');
    // Entries without an equals sign are passed over.
    if (equals != std::string::npos && SameName(std::string_view(entry).substr(0, equals), name))
      return entry.substr(equals + 1);
    // The 1 skips the ending zero byte: after PATH=C:\DOS, 11 characters at 0, the next entry
    // starts at 12.
    at += static_cast<uint32_t>(entry.size()) + 1;
  }
  return {};
}

}  // namespace qv::storage
