// CutOffString: cuts a long text into pieces of a fixed number of characters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace qv::text {

// Examines up to n characters of the source, stopping at an end character
// (NUL, CR, 1Ah, 1Eh) or at the end of the source array, and copies them into
// the piece, which keeps at most piece.size() - 1 of them and ends with NUL.
// Returns the rest of the source after the n characters, or nothing when the
// last character examined was below blank (the source text has ended).
std::optional<std::span<const char>> CutOff(std::span<const char> source, uint16_t n,
                                            std::span<char> piece);

}  // namespace qv::text
