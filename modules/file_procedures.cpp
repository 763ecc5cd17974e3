/*
 * Gives libraries far procedures for file work that lead back to the program's storage::Files. The
 * constructor binds one procedure for each operation and keeps its address. The two replacement
 * procedures go through replacement_ instead, which carries state from the begin call to the
 * finish call. The bound procedures refer to this object, the file object and the memory, so all
 * three must stay in place while a library can call them.
 */
#include "modules/file_procedures.h"

#include <functional>

#include "interfaces/grp_library.h"

namespace qv::modules {

FileProcedures::FileProcedures(platform::ImageSpace& space, storage::Files& files)
    : replacement_(files) {
  platform::Memory& memory = space.machine().memory();
  // A name arrives as an address and its highest index, so its room is one more: high 11 means at
  // most 12 characters.
  open_ = space.BindProcedure<interfaces::FileOpenProcedure>(
      [&files, &memory](platform::FarPtr name, uint16_t high, uint16_t mode) {
        return files.OpenFile(memory.String(name, high + 1u), static_cast<uint8_t>(mode));
      });
  create_ = space.BindProcedure<interfaces::FileCreateProcedure>(
      [&files, &memory](platform::FarPtr name, uint16_t high) {
        return files.CreateFile(memory.String(name, high + 1u), 0);
      });
  close_ = space.BindProcedure<interfaces::FileCloseProcedure>(
      [&files](int16_t handle) { files.CloseFile(handle); });
  read_ = space.BindProcedure<interfaces::FileTransferProcedure>(
      [&files](int16_t handle, platform::FarPtr buffer, uint16_t count) {
        return files.ReadFile(handle, buffer, count);
      });
  write_ = space.BindProcedure<interfaces::FileTransferProcedure>(
      [&files](int16_t handle, platform::FarPtr buffer, uint16_t count) {
        return files.WriteFile(handle, buffer, count);
      });
  remove_ = space.BindProcedure<interfaces::FileDeleteProcedure>(
      [&files, &memory](platform::FarPtr name, uint16_t high) {
        files.DeleteFile(memory.String(name, high + 1u));
      });
  // Has the same signature as create_, but its file has to be ended through replace_.
  begin_replacement_ = space.BindProcedure<interfaces::FileCreateProcedure>(
      [this, &memory](platform::FarPtr name, uint16_t high) {
        return replacement_.Begin(memory.String(name, high + 1u));
      });
  replace_ = space.BindProcedure<interfaces::FileReplaceProcedure>(
      [this](int16_t handle, uint16_t written) {
        // The flag arrives as a word, and any non-zero value counts as written.
        return static_cast<uint8_t>(replacement_.Finish(handle, written != 0));
      });
}

}  // namespace qv::modules
