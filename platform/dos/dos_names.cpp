/*
 * Turns names into the forms DOS compares and hands out short aliases; apart from NameAt, which
 * reads emulated memory, it works on text alone. IsDosComponent checks a component,
 * CanonicalComponent gives its comparison form, and ToFcbName spreads it over the 11 characters
 * that the two matching functions test. AssignDosNames builds on HostNameFits and runs in two
 * passes, real names before aliases.
 */
#include "platform/dos/dos_names.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

namespace platform::dos {
namespace {

// The dot is in the set, so a field cannot hold a second one: "A.B.C" splits into "A" and "B.C",
// and the latter fails.
constexpr std::string_view kForbidden = "\"*+,./:;<=>?[\\]| ";

bool IsNameCharacter(unsigned char c, bool wildcards) {
  if (c < 0x20 || c == 0x7F) return false;
  if (wildcards && (c == '?' || c == '*')) return true;
  return kForbidden.find(static_cast<char>(c)) == std::string_view::npos;
}

// A character a host name may keep in its DOS form: one DOS allows, and
// ASCII, since the host's encoding of anything else is not DOS's.
bool IsPortableCharacter(unsigned char c) { return c < 0x80 && IsNameCharacter(c, false); }

bool FitsField(std::string_view field, size_t width, bool wildcards) {
  return field.size() <= width && std::all_of(field.begin(), field.end(), [&](char c) {
           return IsNameCharacter(static_cast<unsigned char>(c), wildcards);
         });
}

void FillField(std::string_view field, char* out, size_t width) {
  for (size_t i = 0; i < width; ++i) {
    if (i < field.size() && field[i] == '*') {
      std::fill(out + i, out + width, '?');
      return;
    }
    out[i] = i < field.size() ? field[i] : ' ';
  }
}

// `most` counts the characters kept, not those looked at: "my file" with a limit of 6 gives
// "MYFILE".
std::string PortableCharacters(std::string_view text, size_t most) {
  std::string kept;
  for (char c : text) {
    if (kept.size() == most) break;
    if (IsPortableCharacter(static_cast<unsigned char>(c))) kept.push_back(c);
  }
  return UpperCase(kept);
}

}  // namespace

Result<std::string> NameAt(Memory& memory, FarPtr at) {
  std::string name;
  // The bound is inclusive to leave room for the NUL: a name of 65 characters is ended by the 66th
  // byte read.
  for (size_t i = 0; i <= kMaxDosName; ++i) {
    const uint8_t c = memory.Byte(at.Plus(static_cast<uint16_t>(i)));
    if (c == 0) return name;
    name.push_back(static_cast<char>(c));
  }
  return DosError::kPathNotFound;
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

bool IsDosComponent(std::string_view component, bool wildcards) {
  const size_t dot = component.find('.');
  const std::string_view name = component.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : component.substr(dot + 1);
  // An empty extension passes, so "NAME." and "NAME" are both valid; ".EXT" fails for want of a
  // name.
  return !name.empty() && FitsField(name, 8, wildcards) && FitsField(extension, 3, wildcards);
}

std::string CanonicalComponent(std::string_view component) {
  std::string canonical = UpperCase(component);
  if (!canonical.empty() && canonical.back() == '.') canonical.pop_back();
  return canonical;
}

FcbName ToFcbName(std::string_view component) {
  FcbName fcb;
  const size_t dot = component.find('.');
  FillField(component.substr(0, dot), fcb.data(), 8);
  FillField(dot == std::string_view::npos ? std::string_view{} : component.substr(dot + 1),
            fcb.data() + 8, 3);
  return fcb;
}

// The comparison heeds case, so both sides must already be in upper case.
bool MatchesTemplate(const FcbName& pattern, const FcbName& name) {
  for (size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

namespace {

bool MatchesField(std::string_view field, std::string_view part) {
  if (part.size() > field.size() && field.back() != '?') return false;
  for (size_t i = 0; i < field.size(); ++i) {
    // A part that has ended reads as spaces, the padding FillField writes, so "A" matches "A
    // " but not "AB      ".
    const char c = i < part.size() ? UpperCase(part.substr(i, 1))[0] : ' ';
    if (field[i] != '?' && field[i] != c) return false;
  }
  return true;
}

}  // namespace

bool MatchesHostName(const FcbName& pattern, std::string_view host_name) {
  // Host names may hold several dots: "a.tar.gz" is tested as name "a.tar" and extension "gz".
  const size_t dot = host_name.rfind('.');
  const std::string_view name = host_name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : host_name.substr(dot + 1);
  const std::string_view fields(pattern.data(), pattern.size());
  return !name.empty() && MatchesField(fields.substr(0, 8), name) &&
         MatchesField(fields.substr(8), extension);
}

std::optional<DosDevice> DeviceOf(std::string_view component) {
  const std::string base = UpperCase(component.substr(0, component.find('.')));
  if (base == "CON") return DosDevice::kConsole;
  if (base == "AUX" || base == "COM1") return DosDevice::kAux;
  if (base == "PRN" || base == "LPT1") return DosDevice::kPrinter;
  if (base == "NUL") return DosDevice::kNull;
  return std::nullopt;
}

bool HostNameFits(std::string_view host_name) {
  // IsDosComponent has turned away the empty name before back() is read. A final dot is refused
  // because CanonicalComponent drops it, so a lookup could not find the name.
  if (!IsDosComponent(host_name) || host_name.back() == '.') return false;
  if (!std::all_of(host_name.begin(), host_name.end(),
                   [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return false;
  return !DeviceOf(host_name).has_value();
}

std::vector<std::string> AssignDosNames(const std::vector<std::string>& host_names) {
  // Indexes are sorted instead of the names, so each result can be stored at its host name's
  // original position.
  std::vector<size_t> order(host_names.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return host_names[a] < host_names[b]; });

  std::vector<std::string> dos_names(host_names.size());
  std::set<std::string> taken;
  // Per alias stem (base and extension), the number below which every alias
  // is taken: each name's search starts there, so a crowd of names sharing
  // a stem costs no more than its size.
  std::map<std::pair<std::string, std::string>, unsigned> next_number;
  // Of "README" and "readme" the first sorts lower and keeps README; the other fails to insert and
  // stays empty for the next pass.
  for (size_t i : order) {
    if (!HostNameFits(host_names[i])) continue;
    std::string upper = UpperCase(host_names[i]);
    if (taken.insert(upper).second) dos_names[i] = std::move(upper);
  }
  // Aliases come after all the fitting names are in `taken`, so none can hide a real name.
  for (size_t i : order) {
    if (!dos_names[i].empty()) continue;
    std::string_view host = host_names[i];
    // Leading dots would leave an empty base: ".profile" becomes PROFIL~1 instead of ~1.PRO. A
    // name of dots alone is removed whole and gets a bare number.
    host.remove_prefix(std::min(host.find_first_not_of('.'), host.size()));
    const size_t dot = host.rfind('.');
    const std::string base = PortableCharacters(host.substr(0, dot), 6);
    const std::string extension =
        dot == std::string_view::npos ? std::string{} : PortableCharacters(host.substr(dot + 1), 3);
    unsigned& first = next_number.try_emplace({base, extension}, 1u).first->second;
    for (unsigned n = first;; ++n) {
      const std::string number = "~" + std::to_string(n);
      // The base shrinks as the number grows, keeping 8 characters in total: LONGFI~1 to LONGFI~9,
      // then LONGF~10.
      std::string alias = base.substr(0, std::min(base.size(), 8 - number.size())) + number;
      if (!extension.empty()) alias += "." + extension;
      // An alias can be taken by a real host name, or by another stem once shortened: LONGFA and
      // LONGFI both lead to LONGF~10.
      if (taken.insert(alias).second) {
        dos_names[i] = std::move(alias);
        first = n + 1;
        break;
      }
    }
  }
  return dos_names;
}

}  // namespace platform::dos
