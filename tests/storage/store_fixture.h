// A fresh machine for the block managers and the stores: DOS with a
// temporary directory mounted as C:, the memory drivers a test chooses, a
// root process whose block holds the heap, and a way to run a test body as a
// program of its own (so that an exit code ends only that program and the
// termination procedures run, as in a real run).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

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
#include "platform/dos/program_file.h"
#include "platform/ems/ems_driver.h"
#include "platform/machine/image.h"
#include "platform/machine/machine.h"
#include "platform/rootloader/root_heap.h"
#include "platform/xms/xms_driver.h"
#include "runtime/console.h"
#include "runtime/storage_selector.h"
#include "runtime/termination.h"
#include "storage/chaine.h"
#include "storage/dxmanager.h"
#include "storage/escalier.h"
#include "storage/exmanager.h"
#include "storage/undoc.h"
#include "storage/xmanager.h"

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

// The storage modules a program links, in import order.
struct StoreProgram {
  explicit StoreProgram(platform::ImageSpace& image)
      : space(image),
        console(image),
        termination(image, console),
        storage(image, console, termination),
        undoc(image.machine()),
        xmanager(image),
        exmanager(image),
        dxmanager(image, undoc),
        escalier(image, xmanager, exmanager, dxmanager, storage, console, termination),
        chaine(image, xmanager, exmanager, dxmanager, storage, termination),
        scratch(image.Reserve(kScratchBytes)) {}

  static constexpr uint16_t kScratchBytes = 2048;

  platform::Memory& memory() { return space.machine().memory(); }

  platform::ImageSpace& space;
  runtime::Console console;
  runtime::Termination termination;
  runtime::StorageSelector storage;
  UnDoc undoc;
  XManager xmanager;
  EXManager exmanager;
  DXManager dxmanager;
  ESCALIER escalier;
  CHAINE chaine;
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

class StoreFixture : public ::testing::Test {
 protected:
  static constexpr uint16_t kRootParagraphs = 0x2000;
  static constexpr uint16_t kHeapOffset = 0x0400;  // paragraphs of the root block before the heap
  static constexpr uint16_t kProgramParagraphs = 0x0800;
  static constexpr const char* kProgramPath = "C:\\STORETST.EXE";

  StoreFixture() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    temp_ = std::filesystem::temp_directory_path() /
            ("qv_store_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(temp_);
    std::filesystem::create_directories(temp_ / "c");
  }
  ~StoreFixture() override {
    host_.reset();
    ems_.reset();
    xms_.reset();
    dos_.reset();
    std::filesystem::remove_all(temp_);
  }

  // Builds the machine; call once at the start of a test.
  void Start(const MachineSetup& setup) {
    catalog_.Add(platform::ImageDescription{
        "StoreTest", "STORETST.EXE", kProgramParagraphs,
        [this](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
          return std::make_unique<Image>(*this, space);
        }});
    platform::dos::DosConfig config;
    config.version = setup.version;
    config.disk_limit = setup.disk_limit;
    dos_.emplace(machine_, catalog_, config);
    dos_->files().Mount('C', temp_ / "c");
    EXPECT_TRUE(dos_->files().SetCurrentDrive('C').ok());
    xms_.emplace(machine_, setup.media.xms_kb);
    ems_.emplace(machine_, setup.media.ems_kb, setup.media.ems_version);
    platform::dos::RootProcessSetup root;
    root.environment = setup.environment;
    root.paragraphs = kRootParagraphs;
    auto created = dos_->CreateRootProcess(root);
    ASSERT_TRUE(created.ok());
    root_psp_ = created.value();
    const uint16_t heap_segment = static_cast<uint16_t>(root_psp_ + 0x10 + kHeapOffset);
    heap_.emplace(heap_segment, static_cast<uint16_t>(kRootParagraphs - kHeapOffset));
    ASSERT_TRUE(
        platform::dos::WriteProgramFile(temp_ / "c" / "STORETST.EXE", catalog_.images()[0]));
  }

  // Mounts another host directory of the test's own as a drive.
  std::filesystem::path MountDrive(char letter) {
    const auto directory = temp_ / std::string(1, static_cast<char>(std::tolower(letter)));
    std::filesystem::create_directories(directory);
    dos_->files().Mount(letter, directory);
    return directory;
  }

  // Runs the body as a program, a child of the root; returns what 4Dh gives
  // (termination type × 256 + exit code).
  uint16_t Run(ProgramBody body) {
    body_ = std::move(body);
    auto result = dos_->RunProgram(kProgramPath, platform::dos::ProgramArguments{});
    EXPECT_TRUE(result.ok()) << "the test program did not run";
    return result.ok() ? result.value() : 0xFFFF;
  }

  // The storage modules on a space of the root's own block, for tests that
  // need no program of their own (no exit code can happen there).
  StoreProgram& Host() {
    if (!host_) {
      host_space_.emplace(machine_, root_psp_, kHeapOffset - 0x10);
      host_ = std::make_unique<StoreProgram>(*host_space_);
      InstallHeap(*host_);
    }
    return *host_;
  }

  // Host directory of drive C:.
  std::filesystem::path c_drive() const { return temp_ / "c"; }
  // The test's own host directory (drives are its subdirectories).
  const std::filesystem::path& temp() const { return temp_; }
  platform::Machine& machine() { return machine_; }
  platform::rootloader::RootHeap& heap() { return *heap_; }

 private:
  class Image : public platform::ProgramImage {
   public:
    Image(StoreFixture& fixture, platform::ImageSpace& space) : fixture_(fixture), program_(space) {
      fixture_.InstallHeap(program_);
    }
    void Enter(platform::Registers&) override { fixture_.body_(program_); }

   private:
    StoreFixture& fixture_;
    StoreProgram program_;
  };

  void InstallHeap(StoreProgram& program) {
    program.storage.Install(
        [this](platform::FarPtr& address, uint16_t size) { address = heap_->Allocate(size); },
        [this](platform::FarPtr& address, uint16_t size) { heap_->Deallocate(address, size); });
  }

  std::filesystem::path temp_;
  platform::Machine machine_;
  platform::ImageCatalog catalog_;
  std::optional<platform::dos::Dos> dos_;
  std::optional<platform::xms::XmsDriver> xms_;
  std::optional<platform::ems::EmsDriver> ems_;
  std::optional<platform::rootloader::RootHeap> heap_;
  uint16_t root_psp_ = 0;
  std::optional<platform::ImageSpace> host_space_;
  std::unique_ptr<StoreProgram> host_;
  ProgramBody body_;
};

}  // namespace qv::storage::testing
