/*
 * Buffers one input and one output file over DOS handles. Reads take bytes from the input buffer,
 * which FillInput reloads when it is used up; writes gather in the output buffer until it is full
 * or the stream is closed or released. Handle 0 stands for "not open" on both sides. Write errors
 * are kept in output_failed_ and come out only when the output is closed or released, so that
 * result must be checked.
 */
#include "storage/stream.h"

#include <algorithm>
#include <cstring>

namespace qv::storage {

namespace {
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

bool IsTerminator(uint8_t c) {
  return c == kCarriageReturn || c == kLineFeed || c == kEndOfFile || c == kRecordSeparator;
}
}  // namespace

Stream::Stream(platform::ImageSpace& space, Files& files, storage::UnDoc& undoc,
               runtime::Termination& termination)
    : space_(space),
      files_(files),
      undoc_(undoc),
      input_buffer_(space.Reserve(kStreamBufferSize)),
      output_buffer_(space.Reserve(kStreamBufferSize)) {
  // Runs at program end, so buffered output still reaches its file.
  termination.Add([this] {
    CloseInput();
    CloseOutput();
  });
}

// A DOS handle is an index into the current program's own table, so a handle opened under one
// program must be used with that program current.
template <class Call>
auto Stream::AsOwner(uint16_t owner, Call call) {
  const uint16_t current = undoc_.GetCurrentProgram();
  if (current == owner) return call();
  undoc_.SetCurrentProgram(owner);
  // Restored before the result is used, also when the call faults.
  struct Restore {
    storage::UnDoc& undoc;
    uint16_t psp;
    ~Restore() { undoc.SetCurrentProgram(psp); }
  } restore{undoc_, current};
  return call();
}

bool Stream::OpenInput(std::string_view name) {
  // The old input goes first, so after a failed open no input is open.
  CloseInput();
  const int16_t handle = files_.OpenFile(name, kReadOnly);
  if (handle == kNoHandle) return true;
  input_handle_ = handle;
  input_owner_ = undoc_.GetCurrentProgram();
  input_error_ = 0;
  return false;
}

bool Stream::FillInput() {
  if (input_position_ < input_count_) return true;
  // After a read error no further read is tried until OpenInput clears it.
  if (input_handle_ == 0 || input_error_ != 0) return false;
  input_count_ = AsOwner(input_owner_, [&] {
    return files_.ReadFile(input_handle_, input_buffer_, kStreamBufferSize);
  });
  input_position_ = 0;
  // A count of 0 without an error is the end of the file and leaves input_error_ at 0.
  if (input_count_ == 0) input_error_ = files_.last_error();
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
  platform::Memory& memory = space_.machine().memory();
  size_t length = 0;
  char c = kEndOfFile;
  // Whole runs of the buffer up to the next terminator at a time.
  while (FillInput()) {
    const std::span<const uint8_t> rest =
        memory.Bytes(input_buffer_.Plus(input_position_), input_count_ - input_position_);
    const auto stop =
        std::find_if(rest.begin(), rest.end(), [](uint8_t c) { return IsTerminator(c); });
    const auto run = static_cast<size_t>(stop - rest.begin());
    // One byte is held back for the NUL: with a 10-byte line and a run of 20, 9 are kept. If the
    // line goes on in the next buffer load, length is then 9 and nothing more is kept.
    const size_t kept = line.empty() ? 0 : std::min(run, line.size() - 1 - length);
    std::memcpy(line.data() + length, rest.data(), kept);
    length += kept;
    // Moves past the whole run, so characters that did not fit are dropped and do not start the
    // next line.
    input_position_ = static_cast<uint16_t>(input_position_ + run);
    if (stop != rest.end()) {
      c = static_cast<char>(*stop);
      ++input_position_;
      break;
    }
  }
  if (!line.empty()) line[length] = '\0';
  // Still kEndOfFile when the input ended without a terminator.
  line_terminator_ = c;
  // Drop the LF of a CR LF pair; a CR on its own keeps the next line whole.
  if (c == kCarriageReturn && FillInput() &&
      memory.Byte(input_buffer_.Plus(input_position_)) == kLineFeed)
    ++input_position_;
}

void Stream::ReadLine(platform::FarPtr line, uint16_t size) {
  auto bytes = space_.machine().memory().Bytes(line, size);
  ReadLine(std::span<char>(reinterpret_cast<char*>(bytes.data()), bytes.size()));
}

void Stream::CloseInput() {
  if (input_handle_ != 0) AsOwner(input_owner_, [&] { files_.CloseFile(input_handle_); });
  input_handle_ = 0;
  input_count_ = 0;
  input_position_ = 0;
}

bool Stream::OpenOutput(std::string_view name) {
  CloseOutput();
  const int16_t handle = files_.CreateFile(name, 0);
  if (handle == kNoHandle) return true;
  OpenOutput(handle);
  return false;
}

void Stream::OpenOutput(int16_t handle) {
  // Buffered bytes must go to the old handle before the new one takes its place.
  CloseOutput();
  output_handle_ = handle;
  output_owner_ = undoc_.GetCurrentProgram();
  output_failed_ = false;
}

void Stream::FlushOutput() {
  // Also needed because a DOS write of 0 bytes cuts the file off at the current position.
  if (output_count_ == 0) return;
  const uint16_t written = AsOwner(output_owner_, [&] {
    return files_.WriteFile(output_handle_, output_buffer_, output_count_);
  });
  // A short count is a failure even when DOS reports no error.
  if (written != output_count_) output_failed_ = true;
  // Emptied after a failed write too, so later characters never run past the buffer.
  output_count_ = 0;
}

void Stream::WriteChar(char c) {
  if (output_handle_ == 0) return;
  space_.machine().memory().SetByte(output_buffer_.Plus(output_count_), static_cast<uint8_t>(c));
  // Flushing at once when full leaves room for at least one byte on the next call.
  if (++output_count_ == kStreamBufferSize) FlushOutput();
}

void Stream::WriteString(std::string_view text) {
  if (output_handle_ == 0) return;
  platform::Memory& memory = space_.machine().memory();
  while (!text.empty()) {
    // At least 1, as the buffer is never full here, so each round shortens the text.
    const auto n =
        static_cast<uint16_t>(std::min<size_t>(text.size(), kStreamBufferSize - output_count_));
    std::memcpy(memory.Bytes(output_buffer_.Plus(output_count_), n).data(), text.data(), n);
    output_count_ = static_cast<uint16_t>(output_count_ + n);
    text.remove_prefix(n);
    if (output_count_ == kStreamBufferSize) FlushOutput();
  }
}

bool Stream::CloseOutput() {
  if (output_handle_ == 0) return false;
  FlushOutput();
  AsOwner(output_owner_, [&] { files_.CloseFile(output_handle_); });
  output_handle_ = 0;
  // last_error is the close's own here; earlier write failures are in output_failed_.
  const bool failed = output_failed_ || files_.last_error() != 0;
  output_failed_ = false;
  return failed;
}

bool Stream::ReleaseOutput() {
  if (output_handle_ == 0) return false;
  FlushOutput();
  // Forgotten without a close: the handle stays open and is the caller's to commit and close.
  output_handle_ = 0;
  const bool failed = output_failed_;
  output_failed_ = false;
  return failed;
}

}  // namespace qv::storage
