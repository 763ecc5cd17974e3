// Cost of moving one block between conventional memory and the backing
// stores (XMS, EMS, a swap file through DOS), beside a host memcpy of the same
// size. The length is 65534 bytes: the largest move the storage managers make
// (a 16-bit count, even for XMS).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/ems/ems_driver.h"
#include "platform/machine/image.h"
#include "platform/machine/machine.h"
#include "platform/xms/xms_driver.h"
#include "support/temporary_directory.h"

namespace {

using platform::FarPtr;
using platform::Machine;
using platform::MakeFar;
using platform::RegisterProcedure;
using platform::Registers;

// Two bytes short of 64 KB, so a block at offset 0 stays inside one segment and its length fits a
// 16-bit register.
constexpr uint32_t kLength = 65534;
constexpr FarPtr kBuffer = MakeFar(0x1000, 0);
// Linear 0x9000, below the buffer's 0x10000 to 0x1FFFD, so a move into conventional memory cannot
// overwrite its own descriptor.
constexpr FarPtr kDescriptor = MakeFar(0x0900, 0);

void FillBuffer(Machine& machine) {
  auto bytes = machine.memory().Bytes(kBuffer, kLength);
  // The cast keeps the low byte: i = 8 gives 255, i = 9 gives 286 and so 30. As 31 is odd, the
  // pattern repeats only every 256 bytes.
  for (uint32_t i = 0; i < kLength; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7);
}

void HostMemcpy(benchmark::State& state) {
  std::vector<uint8_t> source(kLength, 0x5A), target(kLength);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kLength);
    // These two calls keep the compiler from dropping a copy whose result nobody reads.
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t{state.iterations()} * kLength);
}
BENCHMARK(HostMemcpy);

// One XMS move per iteration through the far entry point, as XManager calls it.
void XmsMove(benchmark::State& state, bool to_extended) {
  Machine machine;
  const FarPtr dos = MakeFar(0x0070, 0);
  // A bare INT 2Fh handler answering AL = 0, in place before the driver is constructed.
  machine.BindRegisterProcedure(dos, [](Registers& r) { r.ax.set_lo(0); });
  machine.SetVector(0x2F, dos);
  platform::xms::XmsDriver driver(machine, 1024);
  Registers r;
  // INT 2Fh with AX = 4310h returns the driver's entry point in ES:BX; XMS functions are then far
  // calls to it, not interrupts.
  r.ax.x = 0x4310;
  machine.Interrupt(0x2F, r);
  const FarPtr entry = MakeFar(r.es, r.bx.x);
  r = Registers{};
  // Function 09h allocates DX kilobytes: 64 KB is 65536 bytes, enough for the block. AX = 1 means
  // success, and DX then holds the handle.
  r.ax.set_hi(0x09);
  r.dx.x = 64;
  machine.FarCall<RegisterProcedure>(entry, r);
  if (r.ax.x != 1) {
    state.SkipWithError("XMS allocation failed");
    return;
  }
  const uint16_t handle = r.dx.x;
  FillBuffer(machine);

  // With handle 0, XMS reads the offset field as a real-mode pointer, segment in the high word:
  // 0x1000:0 becomes 0x10000000.
  const uint32_t conventional = uint32_t{kBuffer.segment} << 16 | kBuffer.offset;
  machine.memory().At<platform::xms::MoveDescriptor>(kDescriptor) =
      to_extended ? platform::xms::MoveDescriptor{kLength, 0, conventional, handle, 0}
                  : platform::xms::MoveDescriptor{kLength, handle, 0, 0, conventional};
  for (auto _ : state) {
    Registers move;
    // Function 0Bh takes its descriptor at DS:SI. The registers are set up afresh each time
    // because the call returns its status in AX, where the function number was.
    move.ax.set_hi(0x0B);
    move.ds = kDescriptor.segment;
    move.si = kDescriptor.offset;
    machine.FarCall<RegisterProcedure>(entry, move);
    if (move.ax.x != 1) {
      // SkipWithError does not leave the loop by itself, hence the break.
      state.SkipWithError("XMS move failed");
      break;
    }
  }
  state.SetBytesProcessed(int64_t{state.iterations()} * kLength);
}
BENCHMARK_CAPTURE(XmsMove, ToExtended, true);
BENCHMARK_CAPTURE(XmsMove, ToConventional, false);

// One EMS move region per iteration through INT 67h, as EXManager calls it.
void EmsMove(benchmark::State& state, bool to_expanded) {
  Machine machine;
  platform::ems::EmsDriver driver(machine, 1024, 0x40);
  Registers r;
  // Function 43h allocates BX pages of 16 KB; four make 65536 bytes. Unlike XMS, success is AH =
  // 0.
  r.ax.x = 0x4300;
  r.bx.x = 4;
  machine.Interrupt(0x67, r);
  if (r.ax.hi() != 0) {
    state.SkipWithError("EMS allocation failed");
    return;
  }
  const uint16_t handle = r.dx.x;
  FillBuffer(machine);

  // Type 0 is conventional memory, where the last field is a segment; type 1 is expanded memory,
  // where it is a logical page of the handle.
  const platform::ems::MoveRegion conventional{0, 0, kBuffer.offset, kBuffer.segment};
  const platform::ems::MoveRegion expanded{1, handle, 0, 0};
  machine.memory().At<platform::ems::MoveDescriptor>(kDescriptor) =
      to_expanded ? platform::ems::MoveDescriptor{kLength, conventional, expanded}
                  : platform::ems::MoveDescriptor{kLength, expanded, conventional};
  for (auto _ : state) {
    Registers move;
    // Function 57h, subfunction 0, copies the region; subfunction 1 would exchange the two.
    move.ax.x = 0x5700;
    move.ds = kDescriptor.segment;
    move.si = kDescriptor.offset;
    machine.Interrupt(0x67, move);
    if (move.ax.hi() != 0) {
      state.SkipWithError("EMS move failed");
      break;
    }
  }
  state.SetBytesProcessed(int64_t{state.iterations()} * kLength);
}
BENCHMARK_CAPTURE(EmsMove, ToExpanded, true);
BENCHMARK_CAPTURE(EmsMove, ToConventional, false);

// One seek and one write (or read) of a swap file per iteration through
// INT 21h, as DXManager moves a block.
void SwapFileMove(benchmark::State& state, bool to_file) {
  // A temporary host directory mounted as drive C:.
  const test_support::TemporaryDirectory drive("quorvex-bench");
  Machine machine;
  platform::ImageCatalog catalog;
  platform::dos::Dos dos(machine, catalog);
  // `drive` is declared before `dos`, so it is destroyed after it and outlives the mount.
  dos.files().Mount('C', drive.path());
  if (!dos.CreateRootProcess(platform::dos::RootProcessSetup{{}, "C:\\BENCH.EXE", 0x100})) {
    state.SkipWithError("no root process");
    return;
  }
  // No move descriptor is needed here, so its memory holds the file name: 15 characters and a
  // terminating zero make 16 bytes.
  const FarPtr name = kDescriptor;
  machine.memory().SetString(name, "C:\\TOLBARIN.TMP", 16);
  Registers r;
  // Function 3Ch creates the file, or empties an existing one; carry reports failure, otherwise AX
  // is the handle.
  r.ax.x = 0x3C00;
  r.ds = name.segment;
  r.dx.x = name.offset;
  machine.Interrupt(0x21, r);
  if (r.carry()) {
    state.SkipWithError("swap file not created");
    return;
  }
  const uint16_t handle = r.ax.x;
  FillBuffer(machine);
  // The file holds one block before reads start.
  auto call = [&machine](uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    Registers call;
    call.ax.x = ax;
    call.bx.x = bx;
    call.cx.x = cx;
    call.dx.x = dx;
    // Reads and writes take their buffer at DS:DX; seek and close ignore DS.
    call.ds = kBuffer.segment;
    machine.Interrupt(0x21, call);
    return call;
  };
  const uint16_t length = static_cast<uint16_t>(kLength);
  if (call(0x4000, handle, length, kBuffer.offset).carry()) {
    state.SkipWithError("swap file not written");
    return;
  }
  for (auto _ : state) {
    // Back to offset CX:DX = 0 from the start. Without it each write would lengthen the file, and
    // the first read would already start at its end and return 0 bytes.
    const Registers seek = call(0x4200, handle, 0, 0);
    const Registers move = call(to_file ? 0x4000 : 0x3F00, handle, length, kBuffer.offset);
    // DOS can transfer fewer bytes than asked without setting carry, so the count in AX is
    // compared too.
    if (seek.carry() || move.carry() || move.ax.x != length) {
      state.SkipWithError("swap file move failed");
      break;
    }
  }
  // Reached after a failed move as well, since the loop breaks instead of returning.
  call(0x3E00, handle, 0, 0);
  state.SetBytesProcessed(int64_t{state.iterations()} * kLength);
}
BENCHMARK_CAPTURE(SwapFileMove, ToFile, true);
BENCHMARK_CAPTURE(SwapFileMove, ToConventional, false);

}  // namespace

BENCHMARK_MAIN();
