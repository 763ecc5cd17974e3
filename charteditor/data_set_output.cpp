/*
 * Saving follows one path: WriteOutput ends the screen, OpenOutputFile asks until it has a usable
 * name or an empty answer, the caller's function writes into the stream, and CloseOutputFile
 * commits or drops the new file. target_ and handle_ carry the name and the open file from one
 * step to the next, so a close belongs only after an open that gave kOpen. The free functions
 * decide whether unsaved edits let the user leave.
 */
#include "charteditor/data_set_output.h"

#include "runtime/ascii_case.h"

namespace qv::charteditor {
namespace {

// A dot counts only after the last backslash or colon: C:\A.B\DATA has no extension and gets one
// added, while "DATA." has one and stays as typed.
bool HasExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  const size_t end = name.find_last_of("\\:");
  return dot != std::string_view::npos && (end == std::string_view::npos || dot > end);
}

}  // namespace

DataSetOutput::DataSetOutput(platform::Memory& memory, modules::ANSM& ansm, storage::Files& files,
                             storage::Stream& stream, dataset::DataSetWriter& writer,
                             workarea::QvDefinition& definition, workarea::WorkAreaAccess& access)
    : memory_(memory),
      ansm_(ansm),
      files_(files),
      stream_(stream),
      writer_(writer),
      definition_(definition),
      access_(access),
      replacement_(files) {}

bool DataSetOutput::Exists(std::string_view name) {
  const int16_t handle = files_.OpenFile(name, storage::kReadOnly);
  if (handle == storage::kNoHandle) return false;
  files_.CloseFile(handle);
  return true;
}

bool AnswersYes(uint8_t key) {
  const char upper = runtime::AsciiUpper(static_cast<char>(key));
  return upper == 'Y' || upper == 'O' || upper == 'S';
}

bool MayLeave(modules::ANSM& ansm, bool edited) {
  return !edited || AnswersYes(ansm.MessageWindow(kUnsavedEdits, "", kQuestionStyle));
}

void Quit(modules::ANSM& ansm, bool edited, runtime::Termination& termination) {
  if (!MayLeave(ansm, edited)) return;
  ansm.EndScreen();
  // The run's closing lines go to the terminal.
  ansm.ReleaseDisplay();
  termination.Halt(0);
}

OutputOpened DataSetOutput::OpenOutputFile(std::string_view extension) {
  const std::string prompt = ansm_.MessageText(kAskOutputName, "");
  for (;;) {
    std::string name;
    ansm_.ReadLine(prompt, name, kOutputNameRoom);
    if (name.empty()) return OutputOpened::kCancelled;
    if (!HasExtension(name)) name += "." + std::string(extension);
    if (files_.IsDevice(name)) {
      ansm_.MessageWindow(kOutputIsDevice, name, kOutputIsDeviceStyle);
      continue;
    }
    if (Exists(name) && !AnswersYes(ansm_.MessageWindow(kOutputExists, name, kOutputExistsStyle)))
      continue;
    target_ = name;
    break;
  }
  handle_ = replacement_.Begin(target_);
  // The stream has not been given the handle yet, so a caller told kFailed must not call
  // CloseOutputFile.
  if (handle_ == storage::kNoHandle) return OutputOpened::kFailed;
  stream_.OpenOutput(handle_);
  return OutputOpened::kOpen;
}

bool DataSetOutput::CloseOutputFile() {
  // The stream lets go of the handle first, because its result tells Finish whether the new file
  // may take the name. Finish runs after a failed write too.
  const bool written = !stream_.ReleaseOutput();
  const bool failed = replacement_.Finish(handle_, written);
  handle_ = storage::kNoHandle;
  return failed;
}

bool DataSetOutput::WriteOutput(std::string_view extension,
                                const std::function<void()>& write_lines) {
  ansm_.EndScreen();
  const OutputOpened opened = OpenOutputFile(extension);
  if (opened == OutputOpened::kCancelled) return false;
  bool failed = opened == OutputOpened::kFailed;
  if (!failed) {
    write_lines();
    failed = CloseOutputFile();
  }
  if (failed) ansm_.MessageWindow(kDataSetNotWritten, "", kDataSetNotWrittenStyle);
  return !failed;
}

void DataSetOutput::WriteDataSet(const dataset::SavedCoefficients* coefficients) {
  const bool written = WriteOutput("QVX", [&] {
    writer_.Write(dataset::ListSelection(memory_, definition_.Get()), coefficients);
  });
  // A cancelled or failed save leaves the edited mark set, so quitting still asks about the edits.
  if (written) access_.set_edited(false);
}

}  // namespace qv::charteditor
