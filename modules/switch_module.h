// SwitchModule: the program menu. It lists the package's programs found in
// the directory of the calling program and hands over to the one the user
// picks. Only the programs that run on the loaded work area are offered:
// the start-up, termination and export programs and the converters would
// free or replace that work area under the running package.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/ansm.h"
#include "modules/deceiver.h"

namespace qv::modules {

// The names of the files that match a DOS pattern, in the order DOS finds
// them.
using MatchingFilesProcedure = std::function<std::vector<std::string>(std::string_view pattern)>;

// The programs the menu may offer, each with the message that says what it
// does (its menu item).
struct OfferedProgram {
  std::string_view name;
  uint16_t message;
};
inline constexpr OfferedProgram kInteractivePrograms[] = {{"QVGRAPH", 214}, {"QVREGRES", 215}};
inline constexpr uint16_t kProgramMenuTitle = 216;

inline constexpr std::string_view kCommandShell = "COMMAND";
inline constexpr uint16_t kProgramFailed = 88;  // with the program's name

class SwitchModule {
 public:
  SwitchModule(Deceiver& deceiver, ANSM& ansm, MatchingFilesProcedure matching_files);

  // Looks for the executables of the family of `own_name` (its first two
  // letters) beside it, shows the menu of those it may offer (at most 32),
  // and chains to the choice. Returns when nothing is found or chosen.
  // `before_chain`, when given, runs once a program is chosen, just before
  // the hand-over: a program gives back there what it changed in the work
  // area.
  void Select(std::string_view own_name, const std::function<void()>& before_chain = {});
  // Ends the screen and runs the command shell COMMAND as a child, with an
  // empty command tail (nothing typed or read from a file runs); then
  // `show_screen` shows the caller's screen again, with message 88 over it
  // when the shell could not be started.
  void RunShell(const std::function<void()>& show_screen);

 private:
  Deceiver& deceiver_;
  ANSM& ansm_;
  MatchingFilesProcedure matching_files_;
};

}  // namespace qv::modules
