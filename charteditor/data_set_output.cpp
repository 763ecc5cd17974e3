#include "charteditor/data_set_output.h"

#include "storage/ascii_case.h"

namespace qv::charteditor {
namespace {

// The names of the new and the old file while they change places, in the
// directory of the file saved.
constexpr std::string_view kPartialName = "QV$SAVE$.$$$";
constexpr std::string_view kBackupName = "QV$SAVE$.$$B";

std::string Directory(std::string_view name) {
  const size_t end = name.find_last_of("\\:");
  return std::string(end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1));
}

bool HasExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  const size_t end = name.find_last_of("\\:");
  return dot != std::string_view::npos && (end == std::string_view::npos || dot > end);
}

}  // namespace

DataSetOutput::DataSetOutput(platform::Memory& memory, modules::ANSM& ansm, storage::Files& files,
                             storage::Stream& stream, dataset::DataSetWriter& writer,
                             workarea::QvDefinition& definition,
                             workarea::WorkAreaAccess& access)
    : memory_(memory),
      ansm_(ansm),
      files_(files),
      stream_(stream),
      writer_(writer),
      definition_(definition),
      access_(access) {}

bool DataSetOutput::Exists(std::string_view name) {
  const int16_t handle = files_.OpenFile(name, storage::kReadOnly);
  if (handle == storage::kNoHandle) return false;
  files_.CloseFile(handle);
  return true;
}

bool AnswersYes(uint8_t key) {
  const char upper = storage::AsciiUpper(static_cast<char>(key));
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
    target_ = name;
    replaces_ = Exists(name);
    if (replaces_) {
      if (!AnswersYes(ansm_.MessageWindow(kOutputExists, name, kOutputExistsStyle))) continue;
    }
    break;
  }
  const std::string directory = Directory(target_);
  partial_ = directory + std::string(kPartialName);
  backup_ = directory + std::string(kBackupName);
  // The helper names are never the user's own file.
  const std::string upper = storage::AsciiUpper(target_);
  if (upper == storage::AsciiUpper(partial_) || upper == storage::AsciiUpper(backup_))
    return OutputOpened::kFailed;
  return stream_.OpenOutput(partial_) ? OutputOpened::kFailed : OutputOpened::kOpen;
}

void DataSetOutput::Discard() { files_.DeleteFile(partial_); }

bool DataSetOutput::CloseOutputFile() {
  if (stream_.CloseOutput()) {
    Discard();
    return true;
  }
  if (!replaces_) {
    files_.RenameFile(partial_, target_);
    if (files_.last_error() == 0) return false;
    Discard();
    return true;
  }
  // The old file steps aside, the new one takes its name, then the old one
  // goes; a failure on the way puts the old file back.
  files_.DeleteFile(backup_);
  files_.RenameFile(target_, backup_);
  if (files_.last_error() != 0) {
    Discard();
    return true;
  }
  files_.RenameFile(partial_, target_);
  if (files_.last_error() != 0) {
    files_.RenameFile(backup_, target_);
    Discard();
    return true;
  }
  files_.DeleteFile(backup_);
  return false;
}

void DataSetOutput::WriteDataSet(const dataset::SavedCoefficients* coefficients) {
  ansm_.EndScreen();
  const OutputOpened opened = OpenOutputFile("QVX");
  if (opened == OutputOpened::kCancelled) return;
  bool failed = opened == OutputOpened::kFailed;
  if (!failed) {
    writer_.Write(dataset::ListSelection(memory_, definition_.Get()), coefficients);
    failed = CloseOutputFile();
  }
  if (failed)
    ansm_.MessageWindow(kDataSetNotWritten, "", kDataSetNotWrittenStyle);
  else
    access_.set_edited(false);
}

}  // namespace qv::charteditor
