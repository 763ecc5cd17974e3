/*
 * Turns interrupts raised by emulated programs into calls on the memory arena, the file system and
 * the processes, and puts the answers back into the caller's registers. Construction clears DOS's
 * data segment, binds host procedures to code addresses inside it and points the vectors there;
 * destruction unbinds them. An INT 21h call first passes a version check, then is decoded from its
 * registers, and ends in one of two Complete overloads or, where the function has no carry result,
 * in registers set directly. Host code takes the same route to run a program: it builds a
 * parameter block in DOS's data and raises the interrupt itself.
 */
#include "platform/dos/dos.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform::dos {
namespace {

// DOS paths at DS:DX are NUL-ended within this many bytes.
constexpr uint32_t kPathRoom = 128;

// AX and the carry flag of a service that can fail: the error code with carry
// set, or carry clear and (for a value) AX = the value. Every INT 21h function
// that can fail reports through these.
void Complete(Registers& registers, const Status& status) {
  registers.set_carry(!status.ok());
  // Success leaves AX as the caller had it, so a service that returns a value must use the other
  // overload or its value is lost.
  if (!status.ok()) registers.ax.x = static_cast<uint16_t>(status.error());
}

void Complete(Registers& registers, const Result<uint16_t>& result) {
  registers.set_carry(!result.ok());
  registers.ax.x = result.ok() ? result.value() : static_cast<uint16_t>(result.error());
}

// A bare DosError converts to Status and to Result<uint16_t> alike, so passing one straight to
// Complete would be ambiguous; this picks the overload without a value.
Status ToStatus(DosError error) { return Status(error); }

}  // namespace

// The members are built in the order the class declares them: the arena and the files must exist
// before the processes that refer to them, and the clock reads config_ because the parameter has
// been moved from by then.
Dos::Dos(Machine& machine, const ImageCatalog& catalog, DosConfig config)
    : machine_(machine),
      config_(std::move(config)),
      arena_(machine, layout::kFirstMemoryBlock, layout::kConventionalTop),
      files_(machine),
      processes_(machine, arena_, files_, catalog),
      clock_(config_.fixed_clock) {
  // Filling in the default here lets Log call the sink without testing it.
  if (!config_.log)
    config_.log = [](std::string_view line) {
      // A string_view need not end in NUL, hence the explicit length.
      std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    };
  files_.SetDiskLimit(config_.disk_limit);
  files_.host_files().Inject(config_.host_faults);

  // The clearing comes before the first block is stored, as it would wipe that word; it also
  // starts the busy and critical-error flags at 0.
  machine_.memory().Fill(DosDataAt(0), sizeof(DosData), 0);
  machine_.memory().At<DosData>(DosDataAt(0)).first_memory_block = arena_.first_header();

  // The handlers are reached by address: the procedure is bound to a spot in DOS's data and the
  // vector set below names the same spot, so the two offsets must agree. The lambdas capture this
  // object, which therefore must not move.
  machine_.BindRegisterProcedure(DosDataAt(offsetof(DosData, int20_code)),
                                 [this](Registers& registers) { Int20(registers); });
  machine_.BindRegisterProcedure(DosDataAt(offsetof(DosData, int21_code)),
                                 [this](Registers& registers) { Int21(registers); });
  machine_.BindRegisterProcedure(DosDataAt(offsetof(DosData, int2f_code)),
                                 [this](Registers& registers) { Int2F(registers); });
  machine_.SetVector(0x20, DosDataAt(offsetof(DosData, int20_code)));
  machine_.SetVector(0x21, DosDataAt(offsetof(DosData, int21_code)));
  machine_.SetVector(0x22, DosDataAt(offsetof(DosData, terminate_code)));
  machine_.SetVector(0x2F, DosDataAt(offsetof(DosData, int2f_code)));
}

Dos::~Dos() {
  // The bound lambdas hold this object's address and must not be callable once it is gone.
  machine_.UnbindRange(DosDataAt(0).Linear(), sizeof(DosData));
  // Program images still bound in the arena refer to this DOS.
  const uint32_t arena_start = static_cast<uint32_t>(arena_.first_header()) * 16u;
  // The arena counts in paragraphs, so both ends are multiplied by 16: a first header at segment
  // 0100h is linear 1000h. The arena can still be asked because members are destroyed only after
  // this body.
  machine_.UnbindRange(LinearAddress{arena_start},
                       static_cast<uint32_t>(arena_.top()) * 16u - arena_start);
}

Result<uint16_t> Dos::CreateRootProcess(const RootProcessSetup& setup) {
  return processes_.CreateRoot(setup);
}

Result<uint16_t> Dos::RunProgram(const std::string& dos_path, const ProgramArguments& arguments) {
  auto& data = machine_.memory().At<DosData>(DosDataAt(0));
  // A path of 127 characters still leaves the last of the 128 bytes for its NUL; 128 or more is
  // refused before anything is written.
  if (dos_path.size() >= sizeof data.exec_path) return DosError::kPathNotFound;
  std::memset(data.exec_path, 0, sizeof data.exec_path);
  std::memcpy(data.exec_path, dos_path.data(), dos_path.size());
  // Two of the 128 bytes are kept for the length byte and the carriage return. A tail of 200
  // characters is cut to 126: the count goes in byte 0, the text in bytes 1 to 126 and the return
  // in byte 127. The count leaves out the return.
  const size_t length = std::min<size_t>(arguments.tail.size(), sizeof data.exec_tail - 2);
  data.exec_tail[0] = static_cast<uint8_t>(length);
  std::memcpy(&data.exec_tail[1], arguments.tail.data(), length);
  data.exec_tail[1 + length] = '\r';
  std::memcpy(data.exec_fcb1, arguments.fcb1.data(), sizeof data.exec_fcb1);
  std::memcpy(data.exec_fcb2, arguments.fcb2.data(), sizeof data.exec_fcb2);
  // The last two fields stay nil because only 4B01h fills them, and this is a 4B00h call.
  data.exec_block = ExecParameterBlock{arguments.environment,
                                       DosDataAt(offsetof(DosData, exec_tail)),
                                       DosDataAt(offsetof(DosData, exec_fcb1)),
                                       DosDataAt(offsetof(DosData, exec_fcb2)),
                                       kNil,
                                       kNil};

  Registers exec;
  exec.ax.x = 0x4B00;
  // The path at DS:DX and the parameter block at ES:BX both lie in DOS's own segment.
  exec.ds = exec.es = layout::kDosDataSegment;
  exec.dx.x = offsetof(DosData, exec_path);
  exec.bx.x = offsetof(DosData, exec_block);
  machine_.Interrupt(0x21, exec);
  // On failure AX holds the error code that Complete stored, and there is no return code to fetch.
  if (exec.carry()) return static_cast<DosError>(exec.ax.x);
  Registers code;
  code.ax.x = 0x4D00;
  machine_.Interrupt(0x21, code);
  return code.ax.x;
}

FarPtr Dos::BusyFlag() const { return DosDataAt(offsetof(DosData, busy)); }

FarPtr Dos::CriticalErrorFlag() const {
  // Under 2.x this is offset 42h, otherwise 40h; the busy flag at 41h lies between them.
  if (config_.version.major < 3) return DosDataAt(offsetof(DosData, error_flag_after));
  return DosDataAt(offsetof(DosData, error_flag_before));
}

void Dos::Log(std::string_view line) { config_.log(line); }

void Dos::NotProvided(const Registers& r) {
  char line[160];
  // Each register prints as exactly four digits, so the line takes 94 characters and its NUL, well
  // within the buffer.
  std::snprintf(line, sizeof line,
                "INT 21h function not provided: AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X "
                "DS=%04X ES=%04X",
                r.ax.x, r.bx.x, r.cx.x, r.dx.x, r.si, r.di, r.ds, r.es);
  Log(line);
}

// Keep this in step with the switch in Int21: a function accepted here without a case there would
// return with carry and AX untouched, which the caller could take for success.
bool Dos::Provided(uint8_t function, uint8_t subfunction) const {
  // Functions of every version, whatever AL holds.
  static constexpr uint8_t kAlways[] = {0x09, 0x1A, 0x25, 0x2C, 0x2F, 0x30, 0x31, 0x34, 0x35, 0x36,
                                        0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x47, 0x48,
                                        0x49, 0x4A, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x56};
  const DosVersion version = config_.version;
  switch (function) {
    case 0x4B:
      return subfunction <= 1;
    case 0x58:
      return version.major >= 3 && subfunction <= 1;
    case 0x44:
      return subfunction == 0;
    case 0x5A:
    case 0x5B:
    case 0x62:
      return version.major >= 3;
    case 0x68:
      // The comparison looks at the major number first, so 5.0 passes although its minor number is
      // below 3.
      return version >= DosVersion{3, 3};
    case 0x5D:
      return subfunction == 0x06 && version >= DosVersion{3, 1};
    default:
      return std::find(std::begin(kAlways), std::end(kAlways), function) != std::end(kAlways);
  }
}

void Dos::WriteConsoleString(FarPtr text) {
  Memory& memory = machine_.memory();
  uint32_t length = 0;
  // The sum is made in 32 bits so that it can pass FFFFh instead of wrapping to the start of the
  // segment. Text at offset FFF0h without a '$' stops after 16 bytes.
  while (text.offset + length <= 0xFFFF &&
         memory.Byte(text.Plus(static_cast<uint16_t>(length))) != '$')
    ++length;
  // Text at offset 0 with no '$' in the whole segment counts 10000h bytes, which would become 0 in
  // the 16-bit count below.
  length = std::min<uint32_t>(length, 0xFFFF);
  if (config_.console) {
    const auto bytes = memory.Bytes(text, length);
    config_.console(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return;
  }
  // Like DOS: through the current process's standard output, wherever it goes.
  files_.Write(processes_.current(), 1, text, static_cast<uint16_t>(length));
}

// Ends the process just as 4C00h does, with return code 0.
void Dos::Int20(Registers&) { processes_.Terminate(0); }

void Dos::Int2F(Registers& registers) { registers.ax.set_lo(0); }

void Dos::Int21(Registers& r) {
  const uint8_t function = r.ax.hi();
  const uint8_t subfunction = r.ax.lo();
  // Refusing here, before any argument is read, means the cases below need no version checks of
  // their own.
  if (!Provided(function, subfunction)) {
    NotProvided(r);
    return Complete(r, ToStatus(DosError::kInvalidFunction));
  }
  Memory& memory = machine_.memory();
  const uint16_t psp = processes_.current();
  const FarPtr ds_dx = MakeFar(r.ds, r.dx.x);
  // Called only by the functions that take a name, since for others DS:DX is a buffer, a vector or
  // nothing. The longest name is 127 characters; 128 means that the reading stopped at its limit.
  const auto path = [&]() -> Result<std::string> {
    std::string text = memory.String(ds_dx, kPathRoom);
    if (text.size() == kPathRoom) return DosError::kPathNotFound;  // no NUL within reach
    return text;
  };
  const auto set_es_bx = [&](FarPtr p) {
    r.es = p.segment;
    r.bx.x = p.offset;
  };

  switch (function) {
    case 0x09:
      WriteConsoleString(ds_dx);
      r.ax.set_lo('$');
      return;
    case 0x1A:
      return processes_.SetDta(ds_dx);
    case 0x25:
      return machine_.SetVector(subfunction, ds_dx);
    case 0x2C: {
      // The clock is read once, so the four fields belong to the same moment.
      const TimeOfDay now = clock_.Now();
      r.cx.set_hi(now.hour);
      r.cx.set_lo(now.minute);
      r.dx.set_hi(now.second);
      r.dx.set_lo(now.hundredths);
      return;
    }
    case 0x2F:
      return set_es_bx(processes_.dta());
    case 0x30:
      // The major number goes in the low byte: 5.0 gives AX = 0005h.
      r.ax.set_lo(config_.version.major);
      r.ax.set_hi(config_.version.minor);
      r.bx.x = 0;
      r.cx.x = 0;
      return;
    case 0x31:  // never returns: the process ends, staying resident
      return processes_.KeepResident(subfunction, r.dx.x);
    case 0x34:
      return set_es_bx(BusyFlag());
    case 0x35:
      return set_es_bx(machine_.Vector(subfunction));
    case 0x36: {
      // Does not use carry: an invalid drive is AX = FFFFh.
      const auto free = files_.DiskFree(r.dx.lo());
      if (!free) {
        r.ax.x = 0xFFFF;
        return;
      }
      // The free bytes are AX × BX × CX: 4 sectors, 1000 clusters and 512 bytes make 2,048,000.
      r.ax.x = free.value().sectors_per_cluster;
      r.bx.x = free.value().free_clusters;
      r.cx.x = free.value().bytes_per_sector;
      r.dx.x = free.value().total_clusters;
      return;
    }
    case 0x3B: {
      auto name = path();
      return Complete(r, name ? files_.ChangeDirectory(name.value()) : ToStatus(name.error()));
    }
    case 0x3C:
    case 0x3D:
    case 0x5B: {
      auto name = path();
      if (!name) return Complete(r, ToStatus(name.error()));
      // AL is the access mode when opening; the two creating functions take file attributes in CX
      // instead.
      if (function == 0x3D) return Complete(r, files_.Open(psp, name.value(), subfunction));
      if (function == 0x3C) return Complete(r, files_.Create(psp, name.value(), r.cx.x));
      return Complete(r, files_.CreateNew(psp, name.value(), r.cx.x));
    }
    case 0x3E:
      return Complete(r, files_.Close(psp, r.bx.x));
    case 0x3F:
      return Complete(r, files_.Read(psp, r.bx.x, ds_dx, r.cx.x));
    case 0x40:
      return Complete(r, files_.Write(psp, r.bx.x, ds_dx, r.cx.x));
    case 0x41: {
      auto name = path();
      return Complete(r, name ? files_.Delete(name.value()) : ToStatus(name.error()));
    }
    case 0x42: {
      // CX:DX is a signed distance: FFFFh:FFFEh becomes -2. Widening to unsigned first keeps the
      // shift from overflowing a signed int.
      const auto offset = static_cast<int32_t>((static_cast<uint32_t>(r.cx.x) << 16) | r.dx.x);
      const auto position = files_.Seek(psp, r.bx.x, subfunction, offset);
      // The position goes back in two halves: 12345h gives DX = 1 and, through Complete, AX =
      // 2345h. On failure DX keeps what the caller passed.
      if (position) r.dx.x = static_cast<uint16_t>(position.value() >> 16);
      return Complete(r, position ? Result<uint16_t>(static_cast<uint16_t>(position.value()))
                                  : Result<uint16_t>(position.error()));
    }
    case 0x44: {
      const auto information = files_.DeviceInformation(psp, r.bx.x);
      // The information word is returned in DX and, through Complete, in AX as well.
      if (information) r.dx.x = information.value();
      return Complete(r, information);
    }
    case 0x47: {
      // 64 bytes at DS:SI: the directory without drive and leading backslash.
      const auto directory = files_.CurrentDirectory(r.dx.lo());
      if (directory) memory.SetString(MakeFar(r.ds, r.si), directory.value(), 64);
      return Complete(r, directory ? kDone : ToStatus(directory.error()));
    }
    case 0x48: {
      const auto segment = arena_.Allocate(r.bx.x, psp);
      // BX changes only when memory ran short. Programs rely on this by asking for FFFFh
      // paragraphs, expecting the failure, and then asking again for the size in BX.
      if (!segment && segment.error() == DosError::kInsufficientMemory)
        if (auto largest = arena_.LargestFree()) r.bx.x = largest.value();
      return Complete(r, segment);
    }
    case 0x49:
      return Complete(r, arena_.Free(r.es));
    case 0x4A: {
      const Status resized = arena_.Resize(r.es, r.bx.x);
      // Unlike 48h, the size reported concerns the block at ES itself, so the arena is asked about
      // that block and not about its largest free one.
      if (!resized && resized.error() == DosError::kInsufficientMemory)
        if (auto largest = arena_.LargestResize(r.es)) r.bx.x = largest.value();
      return Complete(r, resized);
    }
    case 0x4B: {
      auto name = path();
      if (!name) return Complete(r, ToStatus(name.error()));
      const FarPtr block = MakeFar(r.es, r.bx.x);
      if (subfunction == 0) return Complete(r, processes_.Execute(name.value(), block));
      const auto loaded = processes_.Load(name.value(), block);
      // The value of the load is dropped: 4B01h reports through the parameter block, and AX stays
      // as it was.
      return Complete(r, loaded ? kDone : ToStatus(loaded.error()));
    }
    case 0x4C:  // never returns: the process ends
      return processes_.Terminate(subfunction);
    case 0x4D:
      r.ax.x = processes_.TakeReturnCode();
      return;
    case 0x4E: {
      auto pattern = path();
      if (!pattern) return Complete(r, ToStatus(pattern.error()));
      // The search is carried on from the transfer area: 4Fh receives nothing else, so a program
      // that changes the area in between must set it back before going on.
      return Complete(r, files_.FindFirst(processes_.dta(), pattern.value(), r.cx.x));
    }
    case 0x4F:
      return Complete(r, files_.FindNext(processes_.dta()));
    case 0x50:
      // Later calls take their handles and new memory blocks on behalf of the process set here, as
      // each call reads the current one afresh.
      return processes_.SetCurrent(r.bx.x);
    case 0x51:
    case 0x62:
      r.bx.x = psp;
      return;
    case 0x52:
      // Programs find the first memory block in the word just before this address: offset 1Eh for
      // a list at 20h.
      return set_es_bx(DosDataAt(offsetof(DosData, list_of_lists)));
    case 0x56: {
      // DS:DX the old name, ES:DI the new one.
      auto old_name = path();
      if (!old_name) return Complete(r, ToStatus(old_name.error()));
      // The second name lies at ES:DI, out of reach of the path helper, so the same length limit
      // is applied again here.
      std::string new_name = memory.String(MakeFar(r.es, r.di), kPathRoom);
      if (new_name.size() == kPathRoom) return Complete(r, ToStatus(DosError::kPathNotFound));
      // AL = 01h: replace a file of the new name (this DOS's own).
      return Complete(r, files_.Rename(old_name.value(), new_name, subfunction == 1));
    }
    case 0x5A: {
      // DS:DX the directory, ending in a backslash (or empty), with room for
      // 13 more bytes: the file's name is added there.
      auto directory = path();
      if (!directory) return Complete(r, ToStatus(directory.error()));
      const auto created = files_.CreateTemporary(psp, directory.value(), r.cx.x);
      if (!created) return Complete(r, ToStatus(created.error()));
      // The full name, directory included, is written over the caller's directory text. The extra
      // 1 is for the NUL; with a 12-character 8.3 name that makes the 13 bytes of room.
      memory.SetString(ds_dx, created.value().name,
                       static_cast<uint16_t>(created.value().name.size() + 1));
      return Complete(r, Result<uint16_t>(created.value().handle));
    }
    case 0x68:
      return Complete(r, files_.Commit(psp, r.bx.x));
    case 0x58:
      if (subfunction == 0)
        return Complete(r, Result<uint16_t>(static_cast<uint16_t>(arena_.strategy())));
      return Complete(r, arena_.SetStrategy(r.bx.x));
    case 0x5D: {
      // The swappable data area: the critical-error flag, then InDOS.
      const FarPtr area = DosDataAt(offsetof(DosData, error_flag_before));
      // The caller's DS is replaced on purpose, as the area is returned in DS:SI. CX and DX both
      // give its size, the two bytes at offsets 40h and 41h.
      r.ds = area.segment;
      r.si = area.offset;
      r.cx.x = 2;
      r.dx.x = 2;
      return Complete(r, kDone);
    }
  }
}

}  // namespace platform::dos
