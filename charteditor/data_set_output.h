// Saving to a file the user names. The name is asked on the typed line
// (message 91, up to 64 characters; the given extension is added to a name
// without one; an empty answer or Esc cancels). An existing file is
// replaced only when the user confirms (message 92: Y, O or S; any other
// answer asks for the name again), and only once the new file is complete
// (storage::FileReplacement): at every instant the name holds the old file
// or the new one. A device name (CON, NUL, PRN, AUX, COM1, LPT1, with any
// extension) is refused at once (message 160) and the name asked again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "dataset/data_set_writer.h"
#include "modules/ansm.h"
#include "platform/machine/memory.h"
#include "runtime/termination.h"
#include "storage/file_replacement.h"
#include "storage/files.h"
#include "storage/stream.h"
#include "workarea/qv_definition.h"
#include "workarea/work_area_access.h"

namespace qv::charteditor {

inline constexpr uint16_t kAskOutputName = 91;
inline constexpr uint16_t kOutputExists = 92;
inline constexpr uint16_t kDataSetNotWritten = 93;
inline constexpr uint16_t kOutputExistsStyle = 7;
inline constexpr uint16_t kDataSetNotWrittenStyle = 9;
inline constexpr uint16_t kOutputNameRoom = 65;  // 64 characters
inline constexpr uint16_t kOutputIsDevice = 160;
inline constexpr uint16_t kOutputIsDeviceStyle = 9;

inline constexpr uint16_t kUnsavedEdits = 117;
inline constexpr uint16_t kQuestionStyle = 13;

enum class OutputOpened { kOpen, kCancelled, kFailed };

// A key that answers yes: Y, O (oui) or S (si), in either case.
bool AnswersYes(uint8_t key);
// Whether the user may leave the program: nothing edited is unsaved, or
// the question of message 117 is answered yes.
bool MayLeave(modules::ANSM& ansm, bool edited);
// The quit keys of the chart editor's screens: the screen ends and so does
// the program, with exit status 0, unless edits are unsaved and the user
// keeps them (message 117 answered no); then it returns.
void Quit(modules::ANSM& ansm, bool edited, runtime::Termination& termination);

class DataSetOutput {
 public:
  DataSetOutput(platform::Memory& memory, modules::ANSM& ansm, storage::Files& files,
                storage::Stream& stream, dataset::DataSetWriter& writer,
                workarea::QvDefinition& definition, workarea::WorkAreaAccess& access);

  // Asks for the name and opens the stream's output for it.
  OutputOpened OpenOutputFile(std::string_view extension);
  // Ends the output and gives the new file its name. TRUE on failure (a
  // short write, a refused commit, close or rename): the new file is
  // removed and a file of the name keeps its contents.
  bool CloseOutputFile();
  // The name the last OpenOutputFile gave.
  const std::string& file_name() const { return target_; }

  // Ends the screen, asks for the name, and writes the file with
  // `write_lines` (into the stream's output) between OpenOutputFile and
  // CloseOutputFile; message 93 when the file cannot be written. Whether
  // it was written (not when the user cancelled).
  bool WriteOutput(std::string_view extension, const std::function<void()>& write_lines);

  // Ends the screen and saves the variables of the list and the
  // observations in use, with a regression's coefficients when they are
  // given; message 93 when the file cannot be written. Once the file is
  // written, no edit is left unsaved.
  void WriteDataSet(const dataset::SavedCoefficients* coefficients = nullptr);

 private:
  bool Exists(std::string_view name);

  platform::Memory& memory_;
  modules::ANSM& ansm_;
  storage::Files& files_;
  storage::Stream& stream_;
  dataset::DataSetWriter& writer_;
  workarea::QvDefinition& definition_;
  workarea::WorkAreaAccess& access_;
  storage::FileReplacement replacement_;
  std::string target_;                   // the name the user gave
  int16_t handle_ = storage::kNoHandle;  // of the new file while it is written
};

}  // namespace qv::charteditor
