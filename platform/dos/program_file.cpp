/*
 * Turns an image name and a paragraph count into the text of a program file and back. Reading
 * checks the host path, takes in a bounded number of bytes and hands them to the parser, which
 * splits them into lines, demands the signature and then accepts each key once. Failures come back
 * as DosError values, or as false when writing.
 */
#include "platform/dos/program_file.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

namespace platform::dos {
namespace {

// The views point into `text`, so its buffer must outlive them. A line end at the very end adds no
// empty line, while "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<uint16_t> PositiveWord(std::string_view digits) {
  unsigned value = 0;
  if (digits.empty() || digits.front() == '+') return std::nullopt;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character that is no digit, so "12x" yields 12 with `end` short
  // of the text; comparing `end` rejects it.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (value == 0 || value > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(value);
}

}  // namespace

std::string ProgramFileText(const ProgramFile& file) {
  return std::string(kProgramFileSignature) + "\r\nimage " + file.image + "\r\nparagraphs " +
         std::to_string(file.paragraphs) + "\r\n";
}

Result<ProgramFile> ParseProgramFile(std::string_view text) {
  const auto lines = Lines(text);
  if (lines.empty() || lines.front() != kProgramFileSignature) return DosError::kInvalidFormat;
  std::optional<std::string> image;
  std::optional<uint16_t> paragraphs;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.empty()) continue;
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return DosError::kInvalidFormat;
    const std::string_view key = line.substr(0, space);
    const std::string_view value = line.substr(space + 1);
    // A second "image" line finds `image` already set and falls through to the refusal at the end,
    // as an unknown key does.
    if (key == "image" && !image && !value.empty() &&
        value.find_first_of(" \t") == std::string_view::npos) {
      image = std::string(value);
    } else if (key == "paragraphs" && !paragraphs) {
      paragraphs = PositiveWord(value);
      if (!paragraphs) return DosError::kInvalidFormat;
    } else {
      return DosError::kInvalidFormat;
    }
  }
  if (!image || !paragraphs) return DosError::kInvalidFormat;
  return ProgramFile{*image, *paragraphs};
}

Result<ProgramFile> ReadProgramFile(const std::filesystem::path& host_path) {
  std::error_code error;
  const auto status = std::filesystem::status(host_path, error);
  if (!std::filesystem::exists(status)) return DosError::kFileNotFound;
  if (!std::filesystem::is_regular_file(status)) return DosError::kAccessDenied;
  std::ifstream in(host_path, std::ios::binary);
  if (!in) return DosError::kAccessDenied;
  // The extra byte tells a file of 1024 bytes, which passes, from a longer one. A shorter file
  // sets eof and fail but not bad, so gcount() gives its length.
  std::string text(kProgramFileLimit + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return DosError::kAccessDenied;
  const auto length = static_cast<size_t>(in.gcount());
  if (length > kProgramFileLimit) return DosError::kInvalidFormat;
  text.resize(length);
  return ParseProgramFile(text);
}

bool WriteProgramFile(const std::filesystem::path& host_path, const ImageDescription& image) {
  std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  const std::string text = ProgramFileText(ProgramFile{image.name, image.paragraphs});
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes what the stream still buffers, so a failed write may show only after it.
  out.close();
  return !out.fail();
}

}  // namespace platform::dos
