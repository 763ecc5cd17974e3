// DOS error codes as INT 21h returns them in AX with carry set, and the result
// type every DOS service function returns.
#pragma once

#include <cstdint>
#include <variant>

namespace platform::dos {

enum class DosError : uint16_t {
  kInvalidFunction = 0x01,
  kFileNotFound = 0x02,
  kPathNotFound = 0x03,
  kTooManyOpenFiles = 0x04,
  kAccessDenied = 0x05,
  kInvalidHandle = 0x06,
  kMemoryBlocksDestroyed = 0x07,
  kInsufficientMemory = 0x08,
  kInvalidBlock = 0x09,
  kInvalidEnvironment = 0x0A,
  kInvalidFormat = 0x0B,
  kInvalidAccess = 0x0C,
  kInvalidDrive = 0x0F,
  kNotSameDevice = 0x11,
  kNoMoreFiles = 0x12,
  kWriteFault = 0x1D,
  kFileExists = 0x50,
};

// A service's value, or the DOS error it failed with.
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(DosError error) : value_(error) {}

  bool ok() const { return std::holds_alternative<T>(value_); }
  explicit operator bool() const { return ok(); }
  const T& value() const { return std::get<T>(value_); }
  T& value() { return std::get<T>(value_); }
  DosError error() const { return std::get<DosError>(value_); }

 private:
  std::variant<T, DosError> value_;
};

struct Done {};  // the value of a service that returns nothing but success
using Status = Result<Done>;
inline const Status kDone{Done{}};

}  // namespace platform::dos
