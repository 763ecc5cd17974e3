/*
 * Offers the package's programs that lie beside the caller and chains to the chosen one, or runs
 * the command shell as a child. Select builds the menu text and the list of names in step, so the
 * menu's choice is also the index of the program to start. ANSM supplies the messages and the
 * menu, and Deceiver the path search and the hand-over.
 */
#include "modules/switch_module.h"

#include <algorithm>

#include "runtime/ascii_case.h"

namespace qv::modules {
namespace {

constexpr uint16_t kMenuRow = 3;
constexpr uint16_t kMenuColumn = 20;
constexpr size_t kNameLength = 8;

// The menu's entry of a program file's name; nullptr when it is not offered.
const OfferedProgram* Offered(std::string_view name) {
  const auto* found =
      std::find_if(std::begin(kInteractivePrograms), std::end(kInteractivePrograms),
                   [&](const OfferedProgram& program) {
                     // Only the given name is raised to upper case, so the table's names must be
                     // in capitals. The size test keeps the comparison within the entry.
                     return name.size() == program.name.size() &&
                            std::equal(name.begin(), name.end(), program.name.begin(),
                                       [](char a, char b) { return runtime::AsciiUpper(a) == b; });
                   });
  return found == std::end(kInteractivePrograms) ? nullptr : found;
}

}  // namespace

SwitchModule::SwitchModule(Deceiver& deceiver, ANSM& ansm, MatchingFilesProcedure matching_files)
    : deceiver_(deceiver), ansm_(ansm), matching_files_(std::move(matching_files)) {}

void SwitchModule::Select(std::string_view own_name, const std::function<void()>& before_chain) {
  const std::string own_path = deceiver_.PathSearch(own_name, ".EXE");
  if (own_path.empty()) return;
  // With the caller at C:\QV\QVGRAPH.EXE the pattern is C:\QV\QV*.EXE. Without a backslash,
  // rfind's npos plus 1 wraps to 0 and the directory part is empty.
  const std::string pattern =
      own_path.substr(0, own_path.rfind('\\') + 1) + std::string(own_name.substr(0, 2)) + "*.EXE";
  // Each item says what the program does; without the message file it is
  // the program's name.
  const std::string title = ansm_.MessageText(kProgramMenuTitle, "");
  std::string menu = title.empty() ? " Select " : title;
  std::vector<std::string> names;
  for (const std::string& file : matching_files_(pattern)) {
    if (names.size() == kMenuEntries) break;
    const std::string name = file.substr(0, std::min(file.find('.'), kNameLength));
    const OfferedProgram* program = Offered(name);
    if (program == nullptr) continue;
    const std::string item = ansm_.MessageText(program->message, "");
    menu += "|" + (item.empty() ? name : item);
    names.push_back(name);
  }
  if (names.empty()) return;
  uint16_t choice = 0;
  // Choices count from 0; the range test protects the index into names.
  if (!ansm_.Menu(choice, kMenuRow, kMenuColumn, menu) || choice >= names.size()) return;
  if (before_chain) before_chain();
  deceiver_.ChainProgram(names[choice]);
}

void SwitchModule::RunShell(const std::function<void()>& show_screen) {
  ansm_.EndScreen();
  records::LoaderBlock& block = deceiver_.Block();
  block.command_tail_length = 0;
  block.CommandTail[0] = '\0';
  // The result is held until the screen is back, because show_screen could paint over a message
  // shown earlier.
  const int16_t result = deceiver_.Call(kCommandShell);
  show_screen();
  if (result < 0) ansm_.MessageWindow(kProgramFailed, kCommandShell);
}

}  // namespace qv::modules
