// The block managers and the stores as a program links them: a test program
// of the package's shape (ProgramCore, BlockStores) run under the root
// loader with the memory drivers, DOS version and disk limit a test chooses.
// A test's body runs as the program's main body, so an exit code ends only
// that program, after its termination procedures, as in a real run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine/image.h"
#include "runtime/console.h"
#include "runtime/storage_selector.h"
#include "runtime/termination.h"
#include "storage/chaine.h"
#include "storage/dxmanager.h"
#include "storage/escalier.h"
#include "storage/exmanager.h"
#include "storage/undoc.h"
#include "storage/xmanager.h"
#include "support/module_fixture.h"

namespace qv::storage::testing {

struct Media {
  uint16_t xms_kb = 0;
  uint16_t ems_kb = 0;
  uint8_t ems_version = 0x40;
};

struct MachineSetup {
  Media media;
  std::vector<std::string> environment;  // of the root process, "NAME=value"
  platform::dos::DosVersion version;
  std::optional<uint64_t> disk_limit;
};

// The test program: the package's modules, named as the store tests use
// them, and a scratch buffer in its data area.
struct StoreProgram : test_support::PackageModules {
  explicit StoreProgram(platform::ImageSpace& image)
      : PackageModules(image),
        console(core.console),
        termination(core.termination),
        storage(core.storage),
        undoc(core.undoc),
        xmanager(stores.xmanager),
        exmanager(stores.exmanager),
        dxmanager(stores.dxmanager),
        escalier(stores.escalier),
        chaine(stores.chaine),
        scratch(image.Reserve(kScratchBytes)) {}

  static constexpr uint16_t kScratchBytes = 2048;

  runtime::Console& console;
  runtime::Termination& termination;
  runtime::StorageSelector& storage;
  UnDoc& undoc;
  XManager& xmanager;
  EXManager& exmanager;
  DXManager& dxmanager;
  ESCALIER& escalier;
  CHAINE& chaine;
  platform::FarPtr scratch;  // for reading blocks back through the managers
};

using ProgramBody = std::function<void(StoreProgram&)>;

inline constexpr uint8_t kGuard = 0xEE;

// Bytes of a recognisable pattern: seed, seed + 7, seed + 14, ...
inline std::vector<uint8_t> Pattern(uint32_t length, uint8_t seed) {
  std::vector<uint8_t> bytes(length);
  for (uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(seed + 7 * i);
  return bytes;
}

inline void Put(platform::Memory& memory, platform::FarPtr at, const std::vector<uint8_t>& bytes) {
  auto span = memory.Bytes(at, static_cast<uint32_t>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), span.begin());
}

inline std::vector<uint8_t> Get(platform::Memory& memory, platform::FarPtr at, uint32_t length) {
  auto span = memory.Bytes(at, length);
  return std::vector<uint8_t>(span.begin(), span.end());
}

// A buffer of `length` bytes at `at` with one guard byte on either side.
inline void PutGuards(platform::Memory& memory, platform::FarPtr at, uint32_t length) {
  memory.SetByte(platform::MakeFar(at.segment, static_cast<uint16_t>(at.offset - 1)), kGuard);
  memory.SetByte(at.Plus(static_cast<uint16_t>(length)), kGuard);
}
inline bool GuardsIntact(platform::Memory& memory, platform::FarPtr at, uint32_t length) {
  return memory.Byte(platform::MakeFar(at.segment, static_cast<uint16_t>(at.offset - 1))) ==
             kGuard &&
         memory.Byte(at.Plus(static_cast<uint16_t>(length))) == kGuard;
}

// Two 32-byte buffers of the program's data area for moves: `out` holding
// Pattern(32, seed), `in` with guard bytes around it.
struct Buffers {
  platform::FarPtr out, in;
  std::vector<uint8_t> bytes;
};
inline Buffers MoveBuffers(StoreProgram& p, uint8_t seed) {
  Buffers buffers{p.space.Reserve(40).Plus(2), p.space.Reserve(40).Plus(2), Pattern(32, seed)};
  Put(p.memory(), buffers.out, buffers.bytes);
  PutGuards(p.memory(), buffers.in, 32);
  return buffers;
}

// Bytes of a backing block of the given kind, read through its manager.
inline std::vector<uint8_t> ReadBack(StoreProgram& p, uint16_t kind, uint16_t handle,
                                     uint32_t offset, uint16_t length) {
  const BlockAddress from{handle, offset};
  const BlockAddress to = MemoryPlace(p.scratch);
  bool failed = true;
  switch (kind) {
    case kExtendedStore:
      failed = p.xmanager.Move(length, from, to);
      break;
    case kExpandedStore:
      failed = p.exmanager.Move(length, from, to);
      break;
    case kSwapFileStore:
      failed = p.dxmanager.Move(length, from, to) != 0;
      break;
  }
  EXPECT_FALSE(failed) << "reading back " << length << " bytes at " << offset;
  return Get(p.memory(), p.scratch, length);
}

inline std::vector<uint8_t> HostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class StoreFixture : public test_support::ModuleFixture<StoreProgram> {
 protected:
  // Chooses the machine of the test's runs; call once at the start of a test.
  // The program's environment is the setup's (by default none, so that swap
  // files go to the current directory, C:\).
  void Start(const MachineSetup& setup) {
    setup_ = setup;
    SetProgramEnvironment(setup.environment);
  }

  // Mounts another host directory of the test's own as a drive of the runs.
  std::filesystem::path MountDrive(char letter) {
    const auto directory = temp() / std::string(1, static_cast<char>(std::tolower(letter)));
    std::filesystem::create_directories(directory);
    mounts_.push_back("--mount");
    mounts_.push_back(std::string(1, letter) + "=" + directory.string());
    return directory;
  }

  // Runs the body as the test program; its exit code (0 when the body returns).
  uint16_t Run(ProgramBody body) {
    const auto version_text = [](uint8_t bcd) {
      return std::to_string(bcd >> 4) + "." + std::to_string(bcd & 0x0F);
    };
    std::vector<std::string> options = {
        "--xms",
        std::to_string(setup_.media.xms_kb),
        "--ems",
        std::to_string(setup_.media.ems_kb),
        "--ems-version",
        version_text(setup_.media.ems_version),
        "--dos",
        std::to_string(setup_.version.major) + "." + std::to_string(setup_.version.minor)};
    options.insert(options.end(), mounts_.begin(), mounts_.end());
    platform::rootloader::RunEnvironment environment;
    environment.dos.disk_limit = setup_.disk_limit;
    const test_support::RunResult run = RunProgram(std::move(body), options, environment);
    return static_cast<uint16_t>(run.status);
  }
  // Runs the rest of a test in the program, which must end normally.
  void InProgram(const std::function<void()>& body) {
    EXPECT_EQ(Run([&](StoreProgram&) { body(); }), 0) << harness().captured().report;
  }

  // The test program while its body runs.
  StoreProgram& Host() { return program(); }

  // The test's own host directory (drives are its subdirectories).
  std::filesystem::path temp() const { return c_drive().parent_path(); }

 private:
  MachineSetup setup_;
  std::vector<std::string> mounts_;
};

}  // namespace qv::storage::testing
