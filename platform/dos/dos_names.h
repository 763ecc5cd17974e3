// DOS file names: 8.3 components, case-insensitive, free of the characters
// DOS forbids; the 11-character templates that directory search matches
// with ('*' fills the rest of its field with '?', '?' matches one character
// or the end of the field); the device names; and the short aliases under
// which host names that do not fit 8.3 are reachable.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/machine/memory.h"

namespace platform::dos {

// The longest name the programs pass, without its terminating NUL.
inline constexpr size_t kMaxDosName = 65;

// A NUL-terminated name in emulated memory, read without going past the
// longest name DOS accepts: kPathNotFound when no NUL ends it in time.
Result<std::string> NameAt(Memory& memory, FarPtr at);

// ASCII letters only, as DOS upper-cases names.
std::string UpperCase(std::string_view text);

// "NAME.EXT": 1 to 8 characters, optionally a dot and 0 to 3 characters,
// none that DOS forbids. With `wildcards`, '?' and '*' are allowed too.
bool IsDosComponent(std::string_view component, bool wildcards = false);
// The form names are compared in: upper case, without a dot that ends the name.
std::string CanonicalComponent(std::string_view component);

// Name padded to 8, extension to 3, as directory search matches them.
using FcbName = std::array<char, 11>;
FcbName ToFcbName(std::string_view component);
bool MatchesTemplate(const FcbName& pattern, const FcbName& name);
// Whether a host name that does not fit 8.3 matches the template by its own
// name: the part before its last dot against the name field and the part
// after it against the extension field, without regard to case; a part
// longer than its field matches only a field that ends in '?' (from a '*').
bool MatchesHostName(const FcbName& pattern, std::string_view host_name);

// Character devices that a name reaches in every directory, with any extension.
enum class DosDevice : uint8_t { kConsole, kAux, kPrinter, kNull };
std::optional<DosDevice> DeviceOf(std::string_view component);

// Whether a host name fits 8.3 as it stands (plain ASCII, no device name),
// and so keeps it, upper-cased, unless another spelling sorts first.
bool HostNameFits(std::string_view host_name);

// The DOS name of each host name of one directory (same order as given). A
// host name that fits 8.3 keeps it, upper-cased; every other one, and a
// second host name that differs from a kept one only in case, gets an alias:
// up to six of its valid characters, '~' and a number, and the first three
// valid characters of its extension. Names are given in sorted host order,
// fitting names first, so the same directory always gives the same names.
std::vector<std::string> AssignDosNames(const std::vector<std::string>& host_names);

}  // namespace platform::dos
