// Whole runs of programs that use the screen library: the root loader with
// the headless display, the library ANSM.RLM, the termination program, and
// a start-up program whose body the test gives. The body gets the modules a
// screen program links, with ANSM already linked.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "interfaces/ansm_library.h"
#include "libraries/tamsolin/tamsolin.h"
#include "modules/ansm.h"
#include "modules/block_stores.h"
#include "modules/link_ansm.h"
#include "modules/modu_loader.h"
#include "modules/program_core.h"
#include "modules/screen_definition.h"
#include "programs/qv_termination/qv_termination.h"
#include "support/run_harness.h"

namespace libraries::tamsolin::testing {

namespace m = qv::modules;

// The modules of a program with screens, in import order.
struct ScreenProgram {
  explicit ScreenProgram(platform::ImageSpace& image)
      : space(image),
        core(image),
        stores(image, core),
        loader(image, core.console, core.termination),
        ansm(image, screen_definition),
        link(image, loader, core.console, core.termination, core.storage, stores.escalier,
             screen_definition, ansm) {
    loader.SetGetPath([this](std::string_view name, std::string_view extension) {
      return core.deceiver.PathSearch(name, extension);
    });
  }

  platform::Memory& memory() { return space.machine().memory(); }
  qv::interfaces::ScreenDefinitionRecord& record() {
    return memory().At<qv::interfaces::ScreenDefinitionRecord>(screen_definition.screen_record());
  }

  platform::ImageSpace& space;
  m::ProgramCore core;
  qv::modules::BlockStores stores;
  m::ModuLoader loader;
  qv::modules::ScreenDefinition screen_definition;
  m::ANSM ansm;
  m::LinkANSM link;
};

// A program image whose body runs with the program's modules, once ANSM
// is linked.
template <class Program>
class LinkedProgramImage : public platform::ProgramImage {
 public:
  LinkedProgramImage(platform::ImageSpace& space, std::function<void(Program&)> body)
      : program_(space), body_(std::move(body)) {}
  void Enter(platform::Registers&) override {
    program_.link.Link();
    body_(program_);
  }

 private:
  Program program_;
  std::function<void(Program&)> body_;
};

using ScreenBody = std::function<void(ScreenProgram&)>;
using ScreenProgramImage = LinkedProgramImage<ScreenProgram>;

inline constexpr uint16_t kScreenProgramParagraphs = 0x1000;

inline platform::ImageDescription ScreenProgramDescription(const std::string& file_name,
                                                           ScreenBody body) {
  return {"ScreenTest", file_name, kScreenProgramParagraphs,
          [body](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
            return std::make_unique<ScreenProgramImage>(space, body);
          }};
}

using Walked = std::vector<std::pair<uint16_t, std::string>>;

// A whole run, headless with the key script: the screen library, the
// termination program and the given start-up program.
// `files` are written under C: first (relative name, content).
inline test_support::RunResult RunScreenProgram(
    platform::ImageDescription start_up, const std::string& keys,
    std::vector<std::string> options = {},
    const std::vector<std::pair<std::string, std::string>>& files = {}) {
  test_support::RunHarness harness;
  for (const auto& [name, content] : files) harness.WriteFile(name, content);
  AddImages(harness.catalog());
  harness.catalog().Add(qv::programs::QvTerminationImage());
  harness.catalog().Add(std::move(start_up));
  return harness.RunWithKeys(std::move(options), keys);
}

// A whole run of a start-up program with the given body.
inline test_support::RunResult RunScreen(
    ScreenBody body, const std::string& keys, std::vector<std::string> options = {},
    const std::vector<std::pair<std::string, std::string>>& files = {}) {
  return RunScreenProgram(ScreenProgramDescription("QVINITIA.EXE", std::move(body)), keys,
                          std::move(options), files);
}

// Whether any screen of the log shows the text.
inline bool LogShows(const std::string& log, const std::string& text);

// The screens of a screen log, each a list of its rows.
inline std::vector<std::vector<std::string>> Screens(const std::string& log) {
  std::vector<std::vector<std::string>> screens;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    if (line.starts_with("=== screen "))
      screens.emplace_back();
    else if (!screens.empty())
      screens.back().push_back(line);
    at = end + 1;
  }
  return screens;
}

// Whether any row of the screen holds the text.
inline bool Shows(const std::vector<std::string>& screen, const std::string& text) {
  for (const std::string& row : screen)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

inline bool LogShows(const std::string& log, const std::string& text) {
  for (const auto& screen : Screens(log))
    if (Shows(screen, text)) return true;
  return false;
}

// The last screen of the log that shows the text; empty when none does.
inline std::vector<std::string> LastScreenWith(const std::string& log, const std::string& text) {
  std::vector<std::string> found;
  for (const auto& screen : Screens(log))
    if (Shows(screen, text)) found = screen;
  return found;
}

// The row of a screen that starts with the text; empty when none does.
inline std::string LineOf(const std::vector<std::string>& screen, const std::string& start) {
  for (const std::string& line : screen)
    if (line.rfind(start, 0) == 0) return line;
  return "";
}

}  // namespace libraries::tamsolin::testing
