// The emulated real-mode PC: its memory, code bound at far addresses, and the
// interrupt vector table. Code is native C++ bound at a far address inside
// the memory block of the program or library that owns it; a far call or an
// interrupt looks the address up and runs what is bound there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "platform/machine/far_ptr.h"
#include "platform/machine/memory.h"
#include "platform/machine/registers.h"

namespace platform {

// Interrupt handlers and driver entry points take the register set.
using RegisterProcedure = void(Registers&);

class Machine {
 public:
  Machine() = default;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Memory& memory() { return memory_; }

  // Binds a typed procedure (VAR parameters as references) at a far address.
  // A later binding at the same linear address replaces the earlier one.
  template <class Signature>
  void Bind(FarPtr at, std::function<Signature> procedure) {
    memory_.Bytes(at, 1);  // the address itself must exist
    bindings_.insert_or_assign(
        at.Linear().value, Binding{&typeid(Signature), std::make_shared<std::function<Signature>>(
                                                           std::move(procedure))});
  }
  void BindRegisterProcedure(FarPtr at, std::function<RegisterProcedure> procedure) {
    Bind<RegisterProcedure>(at, std::move(procedure));
  }

  bool IsBound(FarPtr at) const { return bindings_.count(at.Linear().value) != 0; }

  // Forgets every binding in [begin, begin + length): DOS calls this when it
  // frees a memory block, so the code of a freed program disappears with it.
  void UnbindRange(LinearAddress begin, uint32_t length);

  // Calls the procedure bound at the address. Nothing bound there, or a
  // procedure of another signature, is a machine fault. The procedure is kept
  // alive for the length of the call even if its block is freed meanwhile.
  template <class Signature, class... Args>
  auto FarCall(FarPtr at, Args&&... args) {
    auto found = bindings_.find(at.Linear().value);
    if (found == bindings_.end()) Fault("far call of unbound address", at);
    // The same type gives the same type_info object but for rare cases
    // across shared objects, which the full comparison settles.
    const std::type_info& signature = *found->second.signature;
    if (&signature != &typeid(Signature) && signature != typeid(Signature))
      Fault("far call with the wrong signature", at);
    std::shared_ptr<void> keep = found->second.procedure;
    auto& procedure = *static_cast<std::function<Signature>*>(keep.get());
    return procedure(std::forward<Args>(args)...);
  }

  // Interrupt vector table at 0000:0000.
  FarPtr Vector(uint8_t number);
  void SetVector(uint8_t number, FarPtr handler);
  // Calls the register procedure that vector `number` points to.
  void Interrupt(uint8_t number, Registers& registers);

  [[noreturn]] static void Fault(const char* what, FarPtr at);

 private:
  struct Binding {
    const std::type_info* signature;
    std::shared_ptr<void> procedure;
  };

  Memory memory_;
  std::unordered_map<uint32_t, Binding> bindings_;
};

}  // namespace platform
