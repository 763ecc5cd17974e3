// The address space of the emulated real-mode PC: 1 MiB plus the 64 KiB that
// FFFF:FFFF can reach. Records are viewed in place; any access that does not
// fit inside the address space is a machine fault, never undefined behaviour.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "platform/machine/far_ptr.h"

namespace platform {

// Raised for wild pointers, unbound far calls and other faults a real PC would
// answer with a crash; the root loader reports it as a crashed program.
class MachineFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Memory {
 public:
  static constexpr uint32_t kSize = 0x110000;
  static constexpr uint16_t kConventionalTop = 0xA000;  // first segment above 640 KiB

  Memory();
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  // In-place view of a packed record. T must have alignment 1 so that any
  // address is valid, and must be trivially copyable like any DOS record.
  template <class T>
  T& At(FarPtr p) {
    return At<T>(p.Linear());
  }
  template <class T>
  T& At(LinearAddress a) {
    static_assert(std::is_trivially_copyable_v<T>, "records in memory are plain bytes");
    static_assert(alignof(T) == 1, "records in memory must be packed");
    return *reinterpret_cast<T*>(Check(a, sizeof(T)));
  }

  std::span<uint8_t> Bytes(FarPtr p, uint32_t length) { return Bytes(p.Linear(), length); }
  std::span<uint8_t> Bytes(LinearAddress a, uint32_t length) { return {Check(a, length), length}; }

  uint8_t Byte(FarPtr p) { return *Check(p.Linear(), 1); }
  void SetByte(FarPtr p, uint8_t v) { *Check(p.Linear(), 1) = v; }
  uint16_t Word(FarPtr p) { return Load<uint16_t>(p.Linear()); }
  void SetWord(FarPtr p, uint16_t v) { Store(p.Linear(), v); }
  uint32_t DoubleWord(FarPtr p) { return Load<uint32_t>(p.Linear()); }
  void SetDoubleWord(FarPtr p, uint32_t v) { Store(p.Linear(), v); }
  FarPtr Pointer(FarPtr p) { return Load<FarPtr>(p.Linear()); }
  void SetPointer(FarPtr p, FarPtr v) { Store(p.Linear(), v); }

  // Byte-wise helpers; overlapping copies behave like memmove.
  void Fill(FarPtr p, uint32_t length, uint8_t value);
  void Copy(FarPtr target, FarPtr source, uint32_t length);
  // Text up to the first NUL, at most max_length bytes.
  std::string String(FarPtr p, uint32_t max_length);
  // Writes the text and a terminating NUL; the caller gives the room.
  void SetString(FarPtr p, const std::string& text, uint32_t room);

 private:
  // Inline: every access of the machine passes here.
  uint8_t* Check(LinearAddress a, uint32_t length) {
    if (a.value > kSize || length > kSize - a.value) [[unlikely]]
      Fault(a, length);
    return bytes_.get() + a.value;
  }
  [[noreturn]] static void Fault(LinearAddress a, uint32_t length);
  template <class T>
  T Load(LinearAddress a) {
    T v;
    std::memcpy(&v, Check(a, sizeof(T)), sizeof(T));
    return v;
  }
  template <class T>
  void Store(LinearAddress a, const T& v) {
    std::memcpy(Check(a, sizeof(T)), &v, sizeof(T));
  }

  struct Release {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
  };
  // Zeroed by calloc: the host gives zero pages that cost nothing until used.
  std::unique_ptr<uint8_t[], Release> bytes_;
};

}  // namespace platform
