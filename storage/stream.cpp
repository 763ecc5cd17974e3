#include "storage/stream.h"

namespace qv::storage {

namespace {
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
}  // namespace

Stream::Stream(platform::ImageSpace& space, Files& files, runtime::Termination& termination)
    : space_(space),
      files_(files),
      input_buffer_(space.Reserve(kStreamBufferSize)),
      output_buffer_(space.Reserve(kStreamBufferSize)) {
  termination.Add([this] {
    CloseInput();
    CloseOutput();
  });
}

bool Stream::OpenInput(std::string_view name) {
  CloseInput();
  const int16_t handle = files_.OpenFile(name, kReadOnly);
  if (handle == kNoHandle) return true;
  input_handle_ = handle;
  return false;
}

bool Stream::FillInput() {
  if (input_position_ < input_count_) return true;
  if (input_handle_ == 0) return false;
  input_count_ = files_.ReadFile(input_handle_, input_buffer_, kStreamBufferSize);
  input_position_ = 0;
  return input_count_ > 0;
}

char Stream::ReadChar() {
  if (!FillInput()) return kEndOfFile;
  const char c =
      static_cast<char>(space_.machine().memory().Byte(input_buffer_.Plus(input_position_)));
  ++input_position_;
  return c;
}

void Stream::ReadLine(std::span<char> line) {
  size_t length = 0;
  char c = ReadChar();
  while (c != kCarriageReturn && c != kLineFeed && c != kEndOfFile && c != kRecordSeparator) {
    if (length + 1 < line.size()) line[length++] = c;
    c = ReadChar();
  }
  if (!line.empty()) line[length] = '\0';
  line_terminator_ = c;
  // Drop the LF of a CR LF pair; a CR on its own keeps the next line whole.
  if (c == kCarriageReturn && FillInput() &&
      space_.machine().memory().Byte(input_buffer_.Plus(input_position_)) == kLineFeed)
    ++input_position_;
}

void Stream::ReadLine(platform::FarPtr line, uint16_t size) {
  auto bytes = space_.machine().memory().Bytes(line, size);
  ReadLine(std::span<char>(reinterpret_cast<char*>(bytes.data()), bytes.size()));
}

void Stream::CloseInput() {
  if (input_handle_ != 0) files_.CloseFile(input_handle_);
  input_handle_ = 0;
  input_count_ = 0;
  input_position_ = 0;
}

bool Stream::OpenOutput(std::string_view name) {
  CloseOutput();
  const int16_t handle = files_.CreateFile(name, 0);
  if (handle == kNoHandle) return true;
  output_handle_ = handle;
  output_failed_ = false;
  return false;
}

void Stream::FlushOutput() {
  if (output_count_ == 0) return;
  if (files_.WriteFile(output_handle_, output_buffer_, output_count_) != output_count_)
    output_failed_ = true;
  output_count_ = 0;
}

void Stream::WriteChar(char c) {
  if (output_handle_ == 0) return;
  space_.machine().memory().SetByte(output_buffer_.Plus(output_count_), static_cast<uint8_t>(c));
  if (++output_count_ == kStreamBufferSize) FlushOutput();
}

void Stream::WriteString(std::string_view text) {
  for (char c : text) WriteChar(c);
}

bool Stream::CloseOutput() {
  if (output_handle_ == 0) return false;
  FlushOutput();
  files_.CloseFile(output_handle_);
  output_handle_ = 0;
  const bool failed = output_failed_;
  output_failed_ = false;
  return failed;
}

}  // namespace qv::storage
