// The data editor and data set output after a real start-up: a probe program
// with the chart editor's modules opens the data table on the shipped screen
// definitions and messages, and key scripts edit, transpose, sort and save.
// Saved files are read back from the disk and exported again.
#include "charteditor/data_editor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "charteditor/class_parser.h"
#include "charteditor/data_set_output.h"
#include "charteditor/panels.h"
#include "charteditor/table_fill.h"
#include "dataset/data_set_writer.h"
#include "definitions/de_fi_loader.h"
#include "libraries/tamsolin/screen_image.h"
#include "platform/dos/dos.h"
#include "programs/start_up_fixture.h"
#include "records/record_text.h"
#include "support/module_fixture.h"
#include "tamsolin/screen_program.h"
#include "text/conver_token.h"

namespace qv::charteditor {
namespace {

using libraries::tamsolin::testing::LogShows;
using libraries::tamsolin::testing::Screens;
using programs::testing::CellText;
using programs::testing::Probe;
using ::testing::HasSubstr;

std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A label, two numbers and a derived sum.
const std::string kData = Lines({"$Field", "NAME @", "X #", "Y #", "$Variables", "S X + Y", "$Data",
                                 "\"ann\" 1 10", "\"bob\" 2 20", "\"cy\" 3 30"});

// The modules of the chart editor that the data table uses, over the probe's.
struct Editor {
  explicit Editor(platform::ImageSpace& space)
      : p(space),
        conver(p.core.console),
        de_fi_loader(space, p.core.console, p.core.termination, p.core.storage, p.core.stream,
                     p.stores.escalier, p.screen_definition, p.ansm),
        panels(space, p.core.console, p.ansm, p.link_ansm, p.definition),
        writer(p.memory, p.core.stream, p.stores.chaine, conver, p.access, p.definition),
        output(p.memory, p.ansm, p.core.files, p.core.stream, writer, p.definition, p.access),
        table_output(p.core.stream, output, p.access, p.definition),
        editor(p.memory, p.ansm, panels, conver, p.core.termination, p.definition, p.access,
               p.transforms, output, table_output,
               [this](uint16_t code) { charts.push_back(code); }),
        parser(p.memory, p.core.storage, p.core.termination, conver,
               [this](uint16_t n, std::string_view text) { p.Show(n, text); }) {}

  // As the chart editor starts: derived variables computed, the screen
  // library linked and the screens loaded.
  void Open() {
    p.transforms.CompileVariables();
    p.transforms.ComputeVariables();
    p.LinkScreen();
    de_fi_loader.LoadScreenDefinition(p.core.deceiver.PathSearch("Chart", ".scr"), 10);
  }
  // Every observation's cells by the list's variables, in ObservationMap order.
  std::vector<std::string> Rows() {
    records::WorkArea& area = p.definition.Get();
    std::vector<uint16_t> numbers;
    for (uint16_t k = 0; k < area.ListLength; ++k) {
      p.access.SelectVariable(p.memory.Word(area.VariableList.Plus(static_cast<uint16_t>(2 * k))));
      numbers.push_back(area.DescriptorWindow.number);
    }
    std::vector<std::string> rows;
    for (uint16_t i = 0; i < area.UsedObservations; ++i) {
      p.access.SelectObservation(
          p.memory.Word(area.ObservationMap.Plus(static_cast<uint16_t>(2 * i))));
      std::string row;
      for (const uint16_t number : numbers) row += CellText(p.access.CellOf(number)) + " ";
      rows.push_back(row);
    }
    return rows;
  }

  Probe p;
  text::ConverToken conver;
  definitions::DeFiLoader de_fi_loader;
  Panels panels;
  dataset::DataSetWriter writer;
  DataSetOutput output;
  CsvTableOutput table_output;
  DataEditor editor;
  ClassParser parser;
  std::vector<uint16_t> charts;
};

class DataEditorTest : public programs::testing::StartUpTest {
 protected:
  DataEditorTest() : StartUpTest(RunFiles::kPackage) {
    harness_.catalog().Add(
        test_support::MakeTestImage("QvEditorProbe", "QVEDITOR.EXE", 0x1000, editor_probe_,
                                    [this](platform::ImageSpace& space, platform::Registers&) {
                                      Editor e(space);
                                      body_(e);
                                      e.p.core.termination.Halt(0);
                                    }));
  }

  // The start-up with the data set, then the body with the keys.
  test_support::RunResult Edit(const std::string& file, std::function<void(Editor&)> body,
                               const std::string& keys) {
    body_ = std::move(body);
    return harness_.RunWithKeys({"--then", "QVEDITOR", file}, keys);
  }
  // Opens the data table and edits until it is left; `after` reads back.
  test_support::RunResult EditTable(const std::string& keys,
                                    std::function<void(Editor&)> after = nullptr) {
    harness_.WriteFile("D.QVX", kData);
    return Edit(
        "D.QVX",
        [after](Editor& e) {
          e.Open();
          e.editor.DataTableEditor();
          if (after) after(e);
        },
        keys);
  }

  test_support::ImageProbe editor_probe_;
  std::function<void(Editor&)> body_;
};

struct Statistics {
  float mean = 0, minimum = 0, maximum = 0;
  std::string lowest, highest;
};

Statistics StatisticsOf(Editor& e, uint16_t entry) {
  e.p.access.SelectVariable(entry);
  const records::VariableDescriptor& d = e.p.definition.Get().DescriptorWindow;
  if (d.label != 0)
    return {0, 0, 0, records::FieldText(d.lowest_label), records::FieldText(d.highest_label)};
  return {d.mean, d.minimum, d.maximum, "", ""};
}

// Grid at 25 x 80: line 0 the names (fields 1 to 8), line 1 the first
// observation (fields 9 to 16): NAME X Y S.
TEST_F(DataEditorTest, TypedValuesAreStoredAndWhatDoesNotReadIsMarked) {
  std::vector<std::string> rows;
  Statistics x, y, s, name;
  const auto run = EditTable(
      // The edit starts on the first value. Observation 1: a number as its
      // label, "abc" as X, 100 as Y; then observation 2: a word next to a
      // number as Y, two words as its label.
      R"("42" Tab "abc" Tab "100" Down "7 up" S-Tab S-Tab "b c" F8 F3)", [&](Editor& e) {
        rows = e.Rows();
        name = StatisticsOf(e, 1);
        x = StatisticsOf(e, 2);
        y = StatisticsOf(e, 3);
        s = StatisticsOf(e, 257);
      });
  ASSERT_EQ(run.status, 0) << run.errors << run.report;
  EXPECT_EQ(rows,
            (std::vector<std::string>{"\"42\" 1 100 101 ", "\"bob\" 2 20 22 ", "\"cy\" 3 30 33 "}));
  EXPECT_EQ(y.maximum, 100.0f);
  EXPECT_EQ(y.minimum, 20.0f);
  EXPECT_FLOAT_EQ(y.mean, 50.0f);
  EXPECT_EQ(x.maximum, 3.0f);
  EXPECT_EQ(s.maximum, 101.0f);
  EXPECT_EQ(s.minimum, 22.0f);
  EXPECT_EQ(name.lowest, "42");
  EXPECT_EQ(name.highest, "cy");
  // The refused cells say why, over the refilled grid.
  const auto screens = Screens(run.screens);
  ASSERT_FALSE(screens.empty());
  const std::vector<std::string>& last = screens.back();
  ASSERT_GT(last.size(), 4u);
  EXPECT_THAT(last[2], HasSubstr("?quoi?"));
  EXPECT_THAT(last[3], HasSubstr("?quoi?"));
  EXPECT_THAT(last[3], HasSubstr("?????"));
  EXPECT_THAT(last[2], HasSubstr(" 100.00"));
  EXPECT_THAT(last[2], HasSubstr(" 101.00"));
}

TEST_F(DataEditorTest, CellsPastTheDataAndDerivedCellsAreProtected) {
  std::vector<uint16_t> editable;
  const auto run = EditTable("F3", [&](Editor& e) {
    libraries::tamsolin::ScreenImage image(
        e.p.memory,
        e.p.memory.At<interfaces::ScreenDefinitionRecord>(e.p.screen_definition.screen_record())
            .screen_image);
    for (uint16_t n = 1; n < kFormatLabelField; ++n)
      if (image.GetField(n).editable()) editable.push_back(n);
  });
  ASSERT_EQ(run.status, 0) << run.errors;
  // The names of NAME X Y S, and NAME X Y of the three observations; not the
  // computed S, the columns past the list, nor the lines past the data.
  EXPECT_EQ(editable, (std::vector<uint16_t>{1, 2, 3, 4, 9, 10, 11, 17, 18, 19, 25, 26, 27}));
}

TEST_F(DataEditorTest, TransposingSortingAndLineCommands) {
  std::vector<std::vector<std::string>> seen;
  uint16_t sort_variable = 0;
  uint8_t transposed = 2;
  // Y of observation 1 becomes 25, sorted by Y (F6 with the cursor in the
  // Y column), then transposed (F4); "D" over the name X hides it.
  uint8_t hidden = 0;
  const auto run = EditTable(R"(Tab Tab "25" F6 F4 S-Tab Down "D" F8 F3)", [&](Editor& e) {
    seen.push_back(e.Rows());
    sort_variable = e.p.definition.Get().sort_variable;
    transposed = e.p.definition.Get().Transposed;
    e.p.access.SelectVariable(2);
    hidden = e.p.definition.Get().DescriptorWindow.HiddenFlag;
  });
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(sort_variable, 3);
  EXPECT_EQ(transposed, 1);
  EXPECT_EQ(hidden, 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0],
            (std::vector<std::string>{"\"bob\" 2 20 22 ", "\"ann\" 1 25 26 ", "\"cy\" 3 30 33 "}));
  // Transposed, the names run down the first column and the observations
  // across.
  const auto screens = Screens(run.screens);
  const std::vector<std::string>& last = screens.back();
  EXPECT_EQ(last[1].substr(0, 4), "NAME");
  EXPECT_THAT(last[1], HasSubstr("bob"));
  EXPECT_EQ(last[3].substr(0, 1), "Y");
}

TEST_F(DataEditorTest, ExitCodesChartHelpAndOtherKeys) {
  std::vector<uint16_t> charts;
  const auto run =
      EditTable(R"(F5 S-F5 F7 F1 Enter F9 Enter F3)", [&](Editor& e) { charts = e.charts; });
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(charts, (std::vector<uint16_t>{5, 15}));
  EXPECT_TRUE(LogShows(run.screens, "Type a new value over the cell"));  // help on a value
  EXPECT_TRUE(LogShows(run.screens, "No command on this key"));          // F9 is command 18

  const auto quit = EditTable("F10");
  EXPECT_EQ(quit.status, 0) << quit.errors;
}

TEST_F(DataEditorTest, ScrollingMovesByAPageOfObservations) {
  std::string data = "$Field\r\nN #\r\n$Data\r\n";
  for (int n = 1; n <= 50; ++n) data += std::to_string(n) + "\r\n";
  harness_.WriteFile("LONG.QVX", data);
  std::vector<uint16_t> offsets;
  const auto run = Edit(
      "LONG.QVX",
      [&](Editor& e) {
        e.Open();
        e.editor.DataTableEditor();
        offsets.push_back(e.p.definition.Get().observation_scroll_offset);
      },
      "PgDn PgDn PgDn C-PgUp F3");
  ASSERT_EQ(run.status, 0) << run.errors;
  // 22 lines: 21 observations a page; a page beyond the last stays.
  EXPECT_EQ(offsets, (std::vector<uint16_t>{21}));
  EXPECT_TRUE(LogShows(run.screens, " 43.000"));
}

// Saving: the name, the answer to "exists", what the file holds after.
struct SaveCase {
  const char* keys;
  const char* old;  // an existing OUT.QVX, or nullptr
  bool written;     // whether OUT.QVX holds the new data set
};

TEST_F(DataEditorTest, SavingAsksForTheNameAndOverwritesOnlyWhenConfirmed) {
  const SaveCase cases[] = {
      {R"(F2 "OUT" Enter F3)", nullptr, true},
      {R"(F2 "OUT" Enter "n" Esc F3)", "old", false},
      {R"(F2 "OUT" Enter "n" "OUT.QVX" Enter "y" F3)", "old", true},
      {R"(F2 "out" Enter "O" F3)", "old", true},
      {R"(F2 "OUT" Enter "s" F3)", "old", true},
      {R"(F2 Esc F3)", nullptr, false},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.keys);
    std::filesystem::remove(harness_.drive_c() / "OUT.QVX");
    if (c.old) harness_.WriteFile("OUT.QVX", c.old);
    const auto run = EditTable(c.keys);
    ASSERT_EQ(run.status, 0) << run.errors;
    const bool exists = std::filesystem::exists(harness_.drive_c() / "OUT.QVX");
    if (c.written) {
      EXPECT_EQ(harness_.ReadFile("OUT.QVX"),
                Lines({"$Field", "NAME @", "X #", "Y #", "$Variables", "S X + Y", "$Data",
                       "\"ann\"   1.0000   10.000 ", "\"bob\"   2.0000   20.000 ",
                       "\"cy\"   3.0000   30.000 ", "$End"}));
    } else if (c.old) {
      EXPECT_EQ(harness_.ReadFile("OUT.QVX"), c.old);
    } else {
      EXPECT_FALSE(exists);
    }
    if (c.old) {
      EXPECT_TRUE(LogShows(run.screens, "exists. Overwrite it?"));
    }
    // Nothing but the data set and the saved file is left on the disk.
    for (const auto& entry : std::filesystem::directory_iterator(harness_.drive_c())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "D.QVX" || name == "OUT.QVX") << name;
    }
  }
}

// A save on a full disk keeps the old file whole and says so. A save with
// the root heap and DOS's memory used up replaces the file: the save path
// allocates nothing. Either way only the data set and OUT.QVX are left.
TEST_F(DataEditorTest, ASaveOnAFullDiskKeepsTheOldFileAndNeedsNoMemory) {
  struct Case {
    const char* name;
    std::function<void()> starve;
    bool written;
  };
  const Case cases[] = {
      // The disk takes 20 bytes more, as a full disk does.
      {"full disk", [this] { harness_.loader().dos().files().SetDiskLimit(20); }, false},
      {"no memory",
       [this] {
         platform::dos::Dos& dos = harness_.loader().dos();
         while (auto largest = dos.arena().LargestFree()) {
           if (largest.value() == 0 ||
               !dos.arena().Allocate(largest.value(), dos.processes().current()))
             break;
         }
         EXPECT_EQ(dos.arena().LargestFree().value(), 0);
       },
       true},
  };
  harness_.WriteFile("D.QVX", kData);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness_.WriteFile("OUT.QVX", "old");
    const auto run = Edit(
        "D.QVX",
        [&](Editor& e) {
          e.Open();
          test_support::LeaveHeapFree(e.p.core.storage, harness_.loader().heap(), 0);
          EXPECT_LT(harness_.loader().heap().FreeBytes(), 16u);
          c.starve();
          e.editor.DataTableEditor();
        },
        R"(F2 "OUT" Enter "y" Enter F3)");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(LogShows(run.screens, "The output file cannot be created"), !c.written);
    if (c.written)
      EXPECT_THAT(harness_.ReadFile("OUT.QVX"), HasSubstr("\"cy\"   3.0000   30.000 \r\n$End\r\n"));
    else
      EXPECT_EQ(harness_.ReadFile("OUT.QVX"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(harness_.drive_c()),
                            std::filesystem::directory_iterator()),
              2);
  }
}

TEST_F(DataEditorTest, ASavedFileWithItsTransformsExportsTheSame) {
  // An edited value, then saved; the saved file read by the start-up and
  // exported gives the same text, its transforms included: a function row
  // (its empty operand 1 written as 0) and a constant that four decimals
  // would change.
  harness_.WriteFile(
      "D.QVX", Lines({"$Field", "NAME @", "X #", "Y #", "$Variables", "S X + Y", "L LOG X",
                      "H Y * 0.123456", "$Data", "\"ann\" 1 10", "\"bob\" 2 20", "\"cy\" 3 30"}));
  const auto run = Edit(
      "D.QVX",
      [](Editor& e) {
        e.Open();
        e.editor.DataTableEditor();
      },
      R"(Tab "0.1" F2 "C:\SAVED" Enter F3)");
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string saved = harness_.ReadFile("SAVED.QVX");
  EXPECT_EQ(saved, Lines({"$Field", "NAME @", "X #", "Y #", "$Variables", "S X + Y", "L 0 log X",
                          "H Y * 0.123456", "$Data", "\"ann\"   0.1000   10.000 ",
                          "\"bob\"   2.0000   20.000 ", "\"cy\"   3.0000   30.000 ", "$End"}));
  const auto exported = harness_.Run({"--export", "SAVED.QVX"});
  ASSERT_EQ(exported.status, 0) << exported.errors;
  EXPECT_EQ(exported.output, saved);
}

// Classes typed for a variable: what ParseClasses keeps and reports.
struct ClassCase {
  const char* text;
  std::optional<ClassKind> expected;
  bool result;
  uint16_t count;
  uint8_t labels;
  std::vector<float> bounds;
};

TEST_F(DataEditorTest, ParseClassesKeepsLabelsOrBoundsAndRefusesMixtures) {
  const ClassCase cases[] = {
      {"10 20 15", std::nullopt, true, 3, 0, {10, 20, 15}},
      {"1 2.5 4", ClassKind::kBounds, false, 3, 0, {1, 2.5f, 4}},
      {"north south", std::nullopt, false, 2, 1, {}},
      {"", std::nullopt, false, 0, 0, {}},
      {"north 10", std::nullopt, true, 0, 0, {}},
      {"north south", ClassKind::kBounds, true, 0, 0, {}},
  };
  harness_.WriteFile("D.QVX", kData);
  struct Seen {
    bool result;
    uint16_t count;
    uint8_t labels;
    bool nil;
    std::vector<float> bounds;
    std::string first_label;
  };
  std::vector<Seen> seen;
  const auto run = Edit(
      "D.QVX",
      [&](Editor& e) {
        platform::FarPtr classes = platform::kNil;
        uint16_t count = 0;
        uint8_t labels = 0;
        for (const ClassCase& c : cases) {
          Seen s{};
          s.result = e.parser.ParseClasses(c.text, classes, count, labels, c.expected);
          s.count = count;
          s.labels = labels;
          s.nil = classes.IsNil();
          for (uint16_t k = 0; k < count && labels == 0; ++k)
            s.bounds.push_back(std::bit_cast<float>(
                e.p.memory.DoubleWord(classes.Plus(static_cast<uint16_t>(4 * k)))));
          if (labels != 0) s.first_label = e.p.memory.String(classes, 8);
          seen.push_back(s);
        }
        // The array of two labels is freed by the next text; after the
        // empty text nothing is kept, so a further text frees nothing.
        e.parser.ParseClasses("", classes, count, labels);
        e.parser.ParseClasses("", classes, count, labels);
      },
      "");
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_EQ(seen.size(), std::size(cases));
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(cases[i].text);
    EXPECT_EQ(seen[i].result, cases[i].result);
    EXPECT_EQ(seen[i].count, cases[i].count);
    EXPECT_EQ(seen[i].labels, cases[i].labels);
    EXPECT_EQ(seen[i].nil, cases[i].count == 0);
    EXPECT_EQ(seen[i].bounds, cases[i].bounds);
  }
  EXPECT_EQ(seen[2].first_label, "north");
  EXPECT_THAT(run.errors, HasSubstr("The classes could not be read"));
}

}  // namespace
}  // namespace qv::charteditor

namespace qv::charteditor {
namespace {

TEST_F(DataEditorTest, MainScreenTableShowsStatisticsRolesAndClasses) {
  harness_.WriteFile("D.QVX", kData);
  std::vector<std::string> names;
  std::vector<uint16_t> colours;
  const auto run = Edit(
      "D.QVX",
      [&](Editor& e) {
        e.Open();
        TableFill fill(e.p.memory, e.p.ansm, e.conver, e.p.access, e.p.definition);
        records::WorkArea& area = e.p.definition.Get();
        // NAME grouping 1 with two label classes; X selected and the X
        // variable; Y with the range 15 to 30; S sorted.
        area.grouping_variables[0] = 1;
        platform::FarPtr classes = platform::kNil;
        uint16_t count = 0;
        uint8_t labels = 0;
        e.parser.ParseClasses("ann bob", classes, count, labels);
        area.class_arrays[0] = classes;
        area.class_counts[0] = count;
        area.label_classes[0] = labels;
        area.DependentVariable = 2;
        area.sort_variable = 257;
        area.ChartType = records::kMarkerChart;
        e.p.access.SelectVariable(2);
        area.DescriptorWindow.selected = 1;
        e.p.access.SelectVariable(3);
        area.DescriptorWindow.alternative_range = 1;
        area.DescriptorWindow.alternative_minimum = 15;
        area.DescriptorWindow.alternative_maximum = 30;
        e.panels.BuildPanel(Layout::kMainScreen);
        names = fill.FillMainScreen();
        libraries::tamsolin::ScreenImage image(
            e.p.memory,
            e.p.memory.At<interfaces::ScreenDefinitionRecord>(e.p.screen_definition.screen_record())
                .screen_image);
        for (uint16_t row = 1; row <= 4; ++row)
          colours.push_back(image.GetField(static_cast<uint16_t>(row * 6 + 1)).attribute & 0x0F);
        uint16_t changed = 0, first = 0, exit = 0;
        e.p.ansm.Edit(changed, first, exit);
      },
      "F3");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(names, (std::vector<std::string>{"NAME", "X", "Y", "S"}));
  EXPECT_EQ(ChartTypeName(1), "Marker");
  EXPECT_EQ(ChartTypeName(2), "Histogram");
  EXPECT_EQ(ChartTypeName(7), "Line");
  records::WorkArea area{};
  area.grouping_variables[1] = 4;
  area.WeightVariable = 4;
  records::VariableDescriptor d{};
  d.selected = 1;
  d.alternative_range = 1;
  const Roles roles = RolesOf(area, d, 4);
  EXPECT_EQ(roles.letters, "yrmw");
  EXPECT_EQ(roles.display_index, 15);
  EXPECT_EQ(RolesOf(area, records::VariableDescriptor{}, 1).letters, " ");
  d.selected = 0;
  EXPECT_EQ(RolesOf(area, d, 4).letters, " rmw");
  const auto screens = Screens(run.screens);
  ASSERT_FALSE(screens.empty());
  const std::vector<std::string>& shown = screens.back();
  EXPECT_THAT(shown[1], HasSubstr("Variable"));
  EXPECT_THAT(shown[1], HasSubstr("Classes"));
  EXPECT_THAT(shown[2], HasSubstr("ann"));
  EXPECT_THAT(shown[2], HasSubstr("cy"));
  // The statistics whole, the role letters beside them, then column 6.
  EXPECT_THAT(shown[2], HasSubstr("cy         l   ann bob"));
  EXPECT_THAT(shown[3], HasSubstr("3.0000 yx"));
  EXPECT_THAT(shown[4], HasSubstr("30.000  r       15.000    30.000"));
  // Display codes of message 49 ("0 7 15 11 14 10 13 12 ..."), by the
  // strongest role: grouping 1 (5), X (4), range (3), sort (7).
  EXPECT_EQ(colours, (std::vector<uint16_t>{10, 14, 11, 12}));
}

}  // namespace
}  // namespace qv::charteditor
