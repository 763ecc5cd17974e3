// Every #include "..." of the source tree against the layers: platform, the
// base, the libraries, the package, the host, each using only what is below
// it, and within the platform each part only the parts below it. The table
// of folders and what each may include is the rule; the build's include
// roots (cmake/QuorvexLayers.cmake) make a layer's upward include fail to
// compile, this test also holds the finer edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace qv::house {
namespace {

struct Folder {
  std::string_view name;  // from the source root
  std::vector<std::string_view> sees;
};

// The package reaches the PC only through the machine interface; the
// libraries through it, the BIOS and the values the devices exchange.
const std::initializer_list<std::string_view> kBase = {"records", "runtime", "interfaces"};
const std::initializer_list<std::string_view> kPackage = {
    "text",        "storage",     "modules",    "workarea",   "dataset",
    "definitions", "charteditor", "regression", "converters", "programs"};

std::vector<std::string_view> Join(
    std::initializer_list<std::initializer_list<std::string_view>> lists) {
  std::vector<std::string_view> joined;
  for (const auto& list : lists) joined.insert(joined.end(), list.begin(), list.end());
  return joined;
}

std::vector<Folder> LayerTable() {
  const std::vector<std::string_view> library_sees =
      Join({{"platform/machine", "platform/devices", "platform/bios"}, kBase});
  std::vector<Folder> table = {
      {"platform/machine", {}},
      {"platform/devices", {"platform/machine"}},
      {"platform/display", {"platform/machine", "platform/devices"}},
      {"platform/bios", {"platform/machine", "platform/devices", "platform/display"}},
      {"platform/dos", {"platform/machine", "platform/devices"}},
      {"platform/xms", {"platform/machine"}},
      {"platform/ems", {"platform/machine"}},
      {"platform/command", {"platform/machine", "platform/dos"}},
      {"platform/rootloader", {"platform"}},
      {"libraries/tamsolin", library_sees},
      {"libraries/kenstrel", library_sees},
      {"libraries/plotvane", library_sees},
      {"host", {""}},  // everything
  };
  for (std::string_view folder : kBase)
    table.push_back({folder, Join({{"platform/machine"}, kBase})});
  for (std::string_view folder : kPackage)
    table.push_back({folder, Join({{"platform/machine"}, kBase, kPackage})});
  return table;
}

struct SourceFile {
  std::string path;  // from the source root
  std::string text;
};

bool Under(std::string_view path, std::string_view folder) {
  return folder.empty() ||
         (path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/'));
}

const Folder* FolderOf(const std::vector<Folder>& table, std::string_view path) {
  for (const Folder& folder : table)
    if (Under(path, folder.name)) return &folder;
  return nullptr;
}

// One line per include that goes against the table ("FILE:LINE: INCLUDE"),
// and per include that does not name a file of the tree from its root.
std::vector<std::string> Violations(const std::vector<SourceFile>& files) {
  const std::vector<Folder> table = LayerTable();
  std::vector<std::string_view> paths;
  for (const SourceFile& file : files) paths.push_back(file.path);
  const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> violations;
  for (const SourceFile& file : files) {
    const Folder* from = FolderOf(table, file.path);
    std::istringstream lines(file.text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
      std::smatch match;
      if (!std::regex_search(line, match, include_line)) continue;
      const std::string included = match[1];
      const bool known = std::find(paths.begin(), paths.end(), included) != paths.end();
      const Folder* to = FolderOf(table, included);
      const bool allowed =
          from != nullptr && to != nullptr &&
          (from == to || std::any_of(from->sees.begin(), from->sees.end(),
                                     [&](std::string_view seen) { return Under(included, seen); }));
      if (!known || !allowed)
        violations.push_back(file.path + ":" + std::to_string(number) + ": " + included +
                             (known ? "" : " (not a file of the tree)"));
    }
  }
  return violations;
}

std::vector<SourceFile> SourceTree(const std::filesystem::path& root) {
  std::vector<std::string> tops;  // the first folder of every name of the table
  for (const Folder& folder : LayerTable()) {
    const std::string top(folder.name.substr(0, folder.name.find('/')));
    if (std::find(tops.begin(), tops.end(), top) == tops.end()) tops.push_back(top);
  }
  std::vector<SourceFile> files;
  for (const std::string& top : tops) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / top)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".h" && extension != ".cpp") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      files.push_back({entry.path().lexically_relative(root).generic_string(), text.str()});
    }
  }
  return files;
}

TEST(LayerTest, EveryIncludeOfTheTreeFollowsTheLayers) {
  const std::vector<SourceFile> files = SourceTree(QUORVEX_SOURCE_DIR);
  ASSERT_GT(files.size(), 100u);  // the tree was found
  for (std::string_view top : {"platform", "records", "interfaces", "libraries", "host"})
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const SourceFile& file) {
      return Under(file.path, top);
    })) << top;
  const std::vector<std::string> violations = Violations(files);
  for (const std::string& violation : violations) ADD_FAILURE() << violation;
}

TEST(LayerTest, UpwardAndSidewaysIncludesAreFound) {
  const std::vector<SourceFile> files = {
      {"platform/machine/memory.h", ""},
      {"platform/display/display.h", ""},
      {"platform/bios/display_bios.h", "#include \"platform/display/display.h\"\n"},
      {"platform/dos/dos.h", "#include \"platform/bios/display_bios.h\"\n"},  // sideways
      {"runtime/console.h", "#include \"platform/machine/memory.h\"\n"},
      {"interfaces/link_module.h", "#include \"runtime/console.h\"\n"},
      {"modules/ansm.h",
       "#include <vector>\n#include \"interfaces/link_module.h\"\n"
       "#include \"platform/display/display.h\"\n"},  // past the machine interface
      {"libraries/tamsolin/tamsolin.h",
       "// a comment\n #  include \"modules/ansm.h\"\n"              // upward
       "#include \"libraries/kenstrel/kenstrel.h\"\n"},              // another library
      {"libraries/kenstrel/kenstrel.h", "#include \"canvas.h\"\n"},  // not from the root
      {"host/catalog.cpp",
       "#include \"libraries/tamsolin/tamsolin.h\"\n#include \"modules/ansm.h\"\n"},
  };
  EXPECT_EQ(Violations(files),
            (std::vector<std::string>{
                "platform/dos/dos.h:1: platform/bios/display_bios.h",
                "modules/ansm.h:3: platform/display/display.h",
                "libraries/tamsolin/tamsolin.h:2: modules/ansm.h",
                "libraries/tamsolin/tamsolin.h:3: libraries/kenstrel/kenstrel.h",
                "libraries/kenstrel/kenstrel.h:1: canvas.h (not a file of the tree)",
            }));
}

}  // namespace
}  // namespace qv::house
