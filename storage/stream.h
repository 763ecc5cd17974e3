// Text files through 512-byte buffers: one input file and one output file at
// a time. Lines end at CR, LF, 1Ah or 1Eh; 1Ah also marks the end of the
// input. A read that DOS refuses ends the input too, but is kept as an error
// that callers check, so a failure never passes for the end of the file.
// Each file is read, written and closed through the handle table of the
// process that opened it, even when another process has become current since
// (a program that switched to the root loader after opening, or the reverse).
// At the end of the program the input is closed and the output flushed and
// closed.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/machine/image.h"
#include "runtime/termination.h"
#include "storage/files.h"
#include "storage/undoc.h"

namespace qv::storage {

inline constexpr char kEndOfFile = 0x1A;
inline constexpr char kRecordSeparator = 0x1E;
inline constexpr uint16_t kStreamBufferSize = 512;

class Stream {
 public:
  // Reserves both buffers and registers the closing termination procedure.
  Stream(platform::ImageSpace& space, Files& files, storage::UnDoc& undoc,
         runtime::Termination& termination);

  // Closes an open input, then opens the name for reading. TRUE on failure.
  bool OpenInput(std::string_view name);
  // The next character; 1Ah at the end of the file (and without an input).
  char ReadChar();
  // Reads up to the next terminator. Keeps at most line.size() - 1
  // characters followed by NUL; the rest of an over-long line is skipped.
  // The terminator is kept in line_terminator(); the LF that follows a CR is
  // read with it. Callers stop when the terminator is 1Ah.
  void ReadLine(std::span<char> line);
  // The same into a buffer of `size` bytes in emulated memory.
  void ReadLine(platform::FarPtr line, uint16_t size);
  char line_terminator() const { return line_terminator_; }
  // The DOS error code of a read that failed since OpenInput; 0 when none.
  uint16_t input_error() const { return input_error_; }
  void CloseInput();

  // Flushes and closes an open output, then creates the name (attribute 0).
  // TRUE on failure.
  bool OpenOutput(std::string_view name);
  // Flushes and closes an open output, then writes to a file the caller
  // has opened (through the current process's handle table).
  void OpenOutput(int16_t handle);
  // Buffers the character while an output is open; a full buffer is written.
  void WriteChar(char c);
  void WriteString(std::string_view text);
  // Writes the rest of the buffer and closes the file. TRUE when DOS wrote
  // fewer bytes than asked, here or in any write since OpenOutput, or
  // refused the close.
  bool CloseOutput();
  // Writes the rest of the buffer and gives the file back to the caller
  // open: the stream writes no more to it. TRUE as CloseOutput, for the
  // writes.
  bool ReleaseOutput();

 private:
  bool FillInput();
  void FlushOutput();
  // Runs the call with the process `owner` current, as DOS needs for the
  // handles that process opened.
  template <class Call>
  auto AsOwner(uint16_t owner, Call call);

  platform::ImageSpace& space_;
  Files& files_;
  storage::UnDoc& undoc_;
  platform::FarPtr input_buffer_;
  platform::FarPtr output_buffer_;
  int16_t input_handle_ = 0;
  uint16_t input_owner_ = 0;  // the process that opened the input
  uint16_t input_error_ = 0;
  uint16_t input_count_ = 0;
  uint16_t input_position_ = 0;
  int16_t output_handle_ = 0;
  uint16_t output_owner_ = 0;
  uint16_t output_count_ = 0;
  bool output_failed_ = false;
  char line_terminator_ = 0;
};

}  // namespace qv::storage
