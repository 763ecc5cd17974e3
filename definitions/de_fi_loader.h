// DeFiLoader: screen definition files. Each line of a ".scr" file is a
// two-letter command with a number and arguments that becomes a call of the
// screen library or a setting of the screen definition record:
//   FM n a1..a6  define field n (library 11 with n, a1..a6)
//   ME n text    title line (n = 0) or help line (library 13)
//   PU n text    the text of field n (library 15)
//   CU n a1 a2   where the cursor starts (library 20)
//   RE n         select screen n (library 26)
//   SA n         save the current screen as saved screen n
//   AT n a1..a4  attributes 1 to min(n, 4) of the record
//   QU           stop reading
// "*" lines, empty lines and other keywords are skipped; numeric arguments
// are blank-, TAB- or comma-separated, one beginning with 0 hexadecimal,
// missing ones 0. Saved screens live in the screen table, an escalier whose
// one slot buffer is the library's screen image, so the table costs no
// conventional memory beyond that image.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "modules/ansm.h"
#include "modules/screen_definition.h"
#include "platform/machine/image.h"
#include "runtime/console.h"
#include "runtime/storage_selector.h"
#include "runtime/termination.h"
#include "storage/escalier.h"
#include "storage/stream.h"

namespace qv::definitions {

inline constexpr uint8_t kNoScreenFileExitCode = 7;
inline constexpr std::string_view kOpenTableError = "Open error of escalier for screen";
inline constexpr std::string_view kSaveError = "Error Escalier or Screen";
inline constexpr std::string_view kQuitTableError = "Error QuitEscalier of ScreenTable";

class DeFiLoader {
 public:
  DeFiLoader(platform::ImageSpace& space, runtime::Console& console,
             runtime::Termination& termination, runtime::StorageSelector& storage,
             storage::Stream& stream, storage::ESCALIER& escalier,
             modules::ScreenDefinition& screen_definition, modules::ANSM& ansm);

  // Opens a new screen table of `screen_count` saved screens (releasing the
  // one a previous load left; NIL when no medium has room, after
  // kOpenTableError) and carries out the file's commands. An empty
  // name only opens the table. A file that cannot be opened ends the
  // program with kNoScreenFileExitCode after "screen difinition file NAME
  // not found.".
  void LoadScreenDefinition(std::string_view file_name, uint16_t screen_count);
  // Stores the current screen image as saved screen n; the image is left as
  // it was. A number the table does not have, or no memory for the copy,
  // writes kSaveError and saves nothing.
  void SaveScreen(uint16_t n);
  // Releases the table (NIL afterwards) without showing the saved screens;
  // kQuitTableError when the release fails. Nothing for NIL.
  void CloseScreenTable(platform::FarPtr& screen_table);

 private:
  interfaces::ScreenDefinitionRecord& Record();
  void OpenScreenTable(uint16_t screen_count);
  // False at "QU".
  bool Carry(std::span<char> line);

  platform::Memory& memory_;
  runtime::Console& console_;
  runtime::Termination& termination_;
  runtime::StorageSelector& storage_;
  storage::Stream& stream_;
  storage::ESCALIER& escalier_;
  modules::ScreenDefinition& screen_definition_;
  modules::ANSM& ansm_;
};

}  // namespace qv::definitions
