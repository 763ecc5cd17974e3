// The work-area accessors, used by a program after a real start-up: values
// of the current observation by value number, the descriptor window shared
// by the two descriptor stores, and the fatal store failures.
#include "workarea/work_area_access.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "programs/start_up_fixture.h"

namespace qv::workarea {
namespace {

using programs::testing::CellText;
using programs::testing::Probe;
using ::testing::HasSubstr;

// Base for the tests below. Its sample has two observations and a label field between two numeric
// ones, so that field order and value numbers differ.
class WorkAreaAccessTest : public programs::testing::StartUpTest {
 protected:
  WorkAreaAccessTest() {
    harness_.WriteFile("T.QVX",
                       "$Field\r\nX #\r\nL @\r\nY #\r\n$Data\r\n1 \"one\" 10\r\n"
                       "2 \"two\" 20\r\n");
  }
};

TEST_F(WorkAreaAccessTest, ValuesOfTheCurrentObservationByValueNumber) {
  std::vector<std::string> seen;
  probe_body_ = [&](Probe& p) {
    records::WorkArea& area = p.definition.Get();
    p.access.SelectObservation(2);
    seen.push_back(CellText(p.access.CellOf(1)));
    // Label values are numbered from 513 (512 + 1), apart from the numeric ones. L is therefore
    // 513, and Y, the third field, is value 2.
    seen.push_back(CellText(p.access.CellOf(513)));
    seen.push_back(std::to_string(p.access.ValueOf(2)));
    // Observation 3 of 2 leaves observation 2 current.
    p.access.SelectObservation(3);
    seen.push_back(CellText(p.access.CellOf(2)));
    // Numbers that name no slot, and derived numbers without derived variables.
    seen.push_back(CellText(p.access.CellOf(0)));
    seen.push_back(CellText(p.access.CellOf(256)));
    seen.push_back(CellText(p.access.CellOf(768)));
    seen.push_back(CellText(p.access.CellOf(257)));
    seen.push_back(CellText(p.access.CellOf(512)));
    // A replication column reads the coefficients window.
    p.core.storage.Allocate(area.Coefficients, 8);
    // Value 770 is 768 + 2, the second column, and a single takes four bytes, so its bits go to
    // offset 4 of the eight allocated.
    p.memory.SetDoubleWord(area.Coefficients.Plus(4), std::bit_cast<uint32_t>(7.5f));
    seen.push_back(std::to_string(p.access.ValueOf(770)));
    seen.push_back(CellText(p.access.CellOf(770)));
  };
  const auto run = Start("T.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(seen, (std::vector<std::string>{"2", "\"two\"", "20.000000", "20", "0", "0", "0", "0",
                                            "0", "7.500000", "7.5"}));
}

TEST_F(WorkAreaAccessTest, DescriptorStoresShareTheWindow) {
  std::vector<std::string> seen;
  probe_body_ = [&](Probe& p) {
    records::WorkArea& area = p.definition.Get();
    // Both stores must work through this one address, the work area's DescriptorWindow.
    // VariableStore is opened on it here because the sample has no derived variables for which it
    // would be open already.
    const platform::FarPtr window =
        p.definition.work_area().Plus(offsetof(records::WorkArea, DescriptorWindow));
    p.access.SelectVariable(3);
    ASSERT_FALSE(p.stores.escalier.OpenEscalier(area.VariableStore,
                                                sizeof(records::VariableDescriptor), 2, window, 1));
    p.access.SelectVariable(257);
    // Written to the window alone. The name can come back after the visit to X only if leaving 257
    // first put the window's contents into VariableStore.
    records::SetFieldText(area.DescriptorWindow.name, "DERIVED");
    p.access.SelectVariable(1);
    seen.push_back(records::FieldText(area.DescriptorWindow.name));
    p.access.SelectVariable(257);
    seen.push_back(records::FieldText(area.DescriptorWindow.name));
    p.access.SelectVariable(3);
    seen.push_back(records::FieldText(area.DescriptorWindow.name));
    p.access.SelectVariable(600);  // no descriptor: the window stays
    seen.push_back(records::FieldText(area.DescriptorWindow.name));
    EXPECT_FALSE(p.stores.escalier.QuitEscalier(area.VariableStore));
  };
  const auto run = Start("T.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(seen, (std::vector<std::string>{"X", "DERIVED", "Y", "Y"}));
}

TEST_F(WorkAreaAccessTest, MissingStoresEndTheProgramAfterTheirMessage) {
  // The first two cases clear the store pointer themselves. The third needs no preparation,
  // because T.QVX declares no derived variables and its variable store is absent.
  const struct {
    const char* what;
    std::function<void(Probe&)> body;
    const char* message;
  } cases[] = {
      {"data store",
       [](Probe& p) {
         p.definition.Get().DataStore = platform::kNil;
         p.access.SelectObservation(1);
       },
       "M8: Escalier data \r\n"},
      {"relation store",
       [](Probe& p) {
         p.definition.Get().RelationStore = platform::kNil;
         p.access.SelectVariable(1);
       },
       "M8: escalier relation \r\n"},
      {"variable store", [](Probe& p) { p.access.SelectVariable(256 + 1); },
       "M8: escalier variables \r\n"},
  };
  for (const auto& c : cases) {
    // Stays false if the failing call ends the program inside the accessor; a call that printed
    // its message and then came back would let the body set it.
    bool returned = false;
    probe_body_ = [&](Probe& p) {
      c.body(p);
      returned = true;
    };
    const auto run = Start("T.QVX");
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_THAT(run.errors, HasSubstr(c.message)) << c.what;
    EXPECT_FALSE(returned) << c.what;
  }
}

// The observation map's first `count` entries.
std::vector<uint16_t> MapOf(Probe& p, uint16_t count) {
  std::vector<uint16_t> map;
  // Entries are 16-bit words holding observation numbers counted from 1, so entry i lies at offset
  // 2 * i. A count of 0 gives an empty list.
  for (uint16_t i = 0; i < count; ++i)
    map.push_back(
        p.memory.Word(p.definition.Get().ObservationMap.Plus(static_cast<uint16_t>(2 * i))));
  return map;
}

TEST_F(WorkAreaAccessTest, SelectingObservationsByRangeAndKey) {
  // W repeats the observation's number, so a range on W picks observations by position. In V, 9.99
  // and 20.01 lie just outside 10 to 20, whose bounds are both present, and 15 comes twice to give
  // equal keys.
  harness_.WriteFile("R.QVX",
                     "$Field\r\nV #\r\nL @\r\nW #\r\n$Data\r\n9.99 \"b\" 1\r\n10 \"a\" 2\r\n"
                     "20 \"b\" 3\r\n20.01 \"a\" 4\r\n15 \"b\" 5\r\n15 \"a\" 6\r\n");
  struct Case {
    const char* what;
    // Runs after flags, keys and use_all are cleared and before the selection whose result is
    // recorded. A case may call SelectObservations itself to start from a narrowed map.
    std::function<void(records::WorkArea&, Probe&)> set_up;
    std::vector<uint16_t> map;
    // The key that SelectObservations leaves in order_variable: the sort variable if there is one,
    // otherwise X, and 0 for file order.
    uint16_t order;
  };
  // Gives list entry e the range flag (and the hidden flag).
  const auto range = [](Probe& p, uint16_t e, float low, float high, bool hidden = false) {
    p.access.SelectVariable(e);
    records::VariableDescriptor& d = p.definition.Get().DescriptorWindow;
    d.alternative_range = 1;
    d.alternative_minimum = low;
    d.alternative_maximum = high;
    d.HiddenFlag = hidden;
  };
  const std::vector<Case> cases = {
      {"inclusive range, no key", [&](auto&, Probe& p) { range(p, 1, 10, 20); }, {2, 3, 5, 6}, 0},
      {"range and sort key, equal keys in order",
       [&](records::WorkArea& a, Probe& p) {
         // Observations 2, 3, 5 and 6 pass, with the keys 10, 20, 15 and 15. Sorted they run 2, 5,
         // 6, 3, with 5 ahead of 6 as in the file. X is set as well, yet the order is by variable
         // 1.
         range(p, 1, 10, 20);
         a.sort_variable = 1;
         a.DependentVariable = 3;
       },
       {2, 5, 6, 3},
       1},
      {"label key, no label range",
       [&](records::WorkArea& a, Probe&) { a.sort_variable = 2; },
       {2, 4, 6, 1, 3, 5},
       2},
      {"a label range compares 8-character texts",
       [&](records::WorkArea& a, Probe& p) {
         p.access.SelectVariable(2);
         records::VariableDescriptor& d = a.DescriptorWindow;
         d.alternative_range = 1;
         records::LabelRange labels{};
         // Both bounds are "a" filled up with NULs, so the labels "b" fall outside and
         // observations 2, 4 and 6 remain.
         labels.low[0] = labels.high[0] = 'a';
         records::SetLabelRange(d, labels);
         a.sort_variable = 3;
       },
       {2, 4, 6},
       3},
      {"X variable as key; a hidden range does not count",
       [&](records::WorkArea& a, Probe& p) {
         // Observations 1 (9.99) and 4 (20.01) lie outside the range and are still expected, as
         // the hidden flag switches it off. The hidden variable goes on serving as the key.
         range(p, 1, 10, 20, true);
         a.DependentVariable = 1;
       },
       {1, 2, 5, 6, 3, 4},
       1},
      {"narrowed, then the map's observations only",
       [&](records::WorkArea& a, Probe& p) {
         // The first selection keeps 3, 4, 5 and 6. The wider range set afterwards admits 1 and 2
         // as well, but selection starts from the current map, so they do not return.
         range(p, 3, 3, 6);
         p.access.SelectObservations();
         a.sort_variable = 1;
         range(p, 3, 0, 100);
       },
       {5, 6, 3, 4},
       1},
      {"narrowed, then use all",
       [&](records::WorkArea& a, Probe& p) {
         // The first selection leaves just 5 and 6. With use_all set, the second starts from the
         // whole file again and six come back.
         range(p, 1, 15, 15);
         p.access.SelectObservations();
         range(p, 1, 0, 100);
         a.use_all = 1;
       },
       {1, 2, 3, 4, 5, 6},
       0},
  };
  std::vector<std::vector<uint16_t>> maps;
  std::vector<uint16_t> orders;
  probe_body_ = [&](Probe& p) {
    records::WorkArea& area = p.definition.Get();
    p.transforms.ComputeVariables();
    for (const Case& c : cases) {
      // Also undoes the narrowing of the case before, which would otherwise limit this one.
      p.transforms.ComputeVariables();  // all observations in use, in order
      for (uint16_t e = 1; e <= 3; ++e) {
        p.access.SelectVariable(e);
        area.DescriptorWindow.alternative_range = 0;
        area.DescriptorWindow.HiddenFlag = 0;
      }
      area.sort_variable = area.DependentVariable = 0;
      area.use_all = 0;
      c.set_up(area, p);
      p.access.SelectObservations();
      maps.push_back(MapOf(p, area.UsedObservations));
      orders.push_back(area.order_variable);
    }
  };
  const auto run = Start("R.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_EQ(maps.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(maps[i], cases[i].map) << cases[i].what;
    EXPECT_EQ(orders[i], cases[i].order) << cases[i].what;
  }
}

// A key that is not a number (the root of a negative value) sorts after
// every number, those observations in their own order.
TEST_F(WorkAreaAccessTest, ANotANumberKeySortsAfterTheNumbers) {
  // The roots are 2, NaN, 1, NaN, 3, 0 and NaN. Observations 6, 3, 1 and 5 follow by key, then 2,
  // 4 and 7 as they stand in the file. A NaN compares false with every number, so a plain
  // less-than gives no usable order for it.
  harness_.WriteFile("N.QVX",
                     "$Field\r\nV #\r\n$Variables\r\nS SQRT V\r\n$Data\r\n"
                     "4\r\n-1\r\n1\r\n-4\r\n9\r\n0\r\n-9\r\n");
  std::vector<uint16_t> map;
  probe_body_ = [&](Probe& p) {
    records::WorkArea& area = p.definition.Get();
    p.transforms.CompileVariables();
    p.transforms.ComputeVariables();
    area.sort_variable = records::kDerivedBase + 1;
    p.access.SelectObservations();
    map = MapOf(p, area.UsedObservations);
  };
  const auto run = Start("N.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(map, (std::vector<uint16_t>{6, 3, 1, 5, 2, 4, 7}));
}

TEST_F(WorkAreaAccessTest, LineCommands) {
  harness_.WriteFile("S.QVX",
                     "$Field\r\nA #\r\nB #\r\nC #\r\nD #\r\nE #\r\nF #\r\n$Data\r\n"
                     "1 2 3 4 5 6\r\n");
  // One screen of commands and the list it leaves. Cell i, counted from 0, belongs to list
  // position offset + i + 1: with offset 2, a D in the first cell hides C. With offset 4 the third
  // cell is position 7 of 6, and its D is refused.
  struct Case {
    std::vector<std::string> cells;
    uint16_t offset = 0;
    std::string hidden;  // names hidden before
    bool result = true;
    // After: the shown list, "|", the rest; the hidden names; the scroll offset.
    std::string list, hidden_after;
    uint16_t offset_after = 0;
    std::vector<std::string> cells_after = {};  // when the result is FALSE
    // With 4, F may go after D, giving A B C D F E, but not before it, which would make F the
    // fourth.
    uint16_t fixed = 0;                         // positions kept in place
  };
  const std::vector<Case> cases = {
      {{"", "d"}, 0, "", true, "A B C D E F |", "B"},
      {{"", "D"}, 0, "B", true, "A C D E F | B", "B"},
      {{"", "3D"}, 0, "", true, "A B C D E F |", "BCD"},
      {{"", "", "", "", "", "99D"}, 0, "F", true, "A B C D E | F", "F"},
      {{"D"}, 2, "", true, "A B C D E F |", "C", 2},
      {{"", "DD", "", "DD"}, 0, "C", true, "A B D E F | C", "BCD"},
      {{"MM", "MM", "", "A"}, 0, "", true, "C D A B E F |", ""},
      {{"b", "", "", "", "M"}, 0, "", true, "E A B C D F |", ""},
      {{"2M", "", "", "", "", "A"}, 0, "", true, "C D E F A B |", ""},
      {{"", "A", "M"}, 0, "", true, "A B C D E F |", ""},
      {{"", "", "", "", "T"}, 0, "", true, "A B C D E F |", "", 4},
      {{"", "/"}, 2, "", true, "A B C D E F |", "", 3},
      {{"", "", "S"}, 0, "C", true, "A B C D E F |", ""},
      {{"", "D", "", "S", "D"}, 0, "B", true, "A C D E F B |", "B"},
      {{"?", "  "}, 0, "", true, "A B C D E F |", ""},
      // Refused: the faulty cell shows "?????", nothing changes.
      {{"", "X"}, 0, "", false, "A B C D E F |", "", 0, {"", "?????"}},
      {{"D3"}, 0, "", false, "A B C D E F |", "", 0, {"?????"}},
      {{"0D"}, 0, "", false, "A B C D E F |", "", 0, {"?????"}},
      {{"DD"}, 0, "", false, "A B C D E F |", "", 0, {"?????"}},
      {{"DD", "MM"}, 0, "", false, "A B C D E F |", "", 0, {"DD", "?????"}},
      {{"DD", "M", "DD"}, 0, "", false, "A B C D E F |", "", 0, {"DD", "?????", "DD"}},
      {{"3D", "", "D"}, 0, "", false, "A B C D E F |", "", 0, {"3D", "", "?????"}},
      {{"2M", "A"}, 0, "", false, "A B C D E F |", "", 0, {"2M", "?????"}},
      {{"MM", "A", "MM"}, 0, "", false, "A B C D E F |", "", 0, {"MM", "?????", "MM"}},
      {{"M"}, 0, "", false, "A B C D E F |", "", 0, {"?????"}},
      {{"", "A"}, 0, "", false, "A B C D E F |", "", 0, {"", "?????"}},
      {{"M", "A", "B"}, 0, "", false, "A B C D E F |", "", 0, {"M", "A", "?????"}},
      {{"M", "", "M", "A"}, 0, "", false, "A B C D E F |", "", 0, {"M", "", "?????", "A"}},
      {{"", "", "D"}, 4, "", false, "A B C D E F |", "", 4, {"", "", "?????"}},
      // The first four positions kept in place: deletes, moves and targets
      // that would put a variable among them are refused, the rest go on.
      {{"", "", "", "D"}, 0, "", false, "A B C D E F |", "", 0, {"", "", "", "?????"}, 4},
      {{"3D"}, 2, "", false, "A B C D E F |", "", 2, {"?????"}, 4},
      {{"M", "", "", "", "A"}, 0, "", false, "A B C D E F |", "", 0, {"?????", "", "", "", "A"}, 4},
      {{"", "", "", "B", "", "M"},
       0,
       "",
       false,
       "A B C D E F |",
       "",
       0,
       {"", "", "", "?????", "", "M"},
       4},
      {{"", "", "", "", "D"}, 0, "", true, "A B C D E F |", "E", 0, {}, 4},
      {{"", "", "", "A", "", "M"}, 0, "", true, "A B C D F E |", "", 0, {}, 4},
      {{"", "/"}, 0, "", true, "A B C D E F |", "", 1, {}, 4},
  };
  struct Seen {
    bool result;
    std::vector<std::string> cells;
    std::string list, hidden;
    uint16_t offset;
  };
  std::vector<Seen> seen;
  probe_body_ = [&](Probe& p) {
    records::WorkArea& area = p.definition.Get();
    p.transforms.ComputeVariables();
    const auto name_of = [&](uint16_t entry) {
      p.access.SelectVariable(entry);
      return records::FieldText(area.DescriptorWindow.name);
    };
    for (const Case& c : cases) {
      // An earlier case may have reordered the list, so its entries go back to 1 to 6, A to F.
      for (uint16_t i = 0; i < 6; ++i) {
        p.memory.SetWord(area.VariableList.Plus(static_cast<uint16_t>(2 * i)), i + 1);
        p.access.SelectVariable(i + 1);
        area.DescriptorWindow.HiddenFlag =
            c.hidden.find(records::FieldText(area.DescriptorWindow.name)) != std::string::npos;
      }
      area.ListLength = 6;
      area.variable_scroll_offset = c.offset;
      p.access.FixPositions(c.fixed);
      std::vector<std::string> cells = c.cells;
      // A braced list is evaluated from left to right, so the command runs before the cells and
      // the offset are copied. Reading either earlier would record the state before the command.
      Seen s{p.access.LineCommands(cells), cells, "", "", area.variable_scroll_offset};
      // Goes through six entries whatever ListLength is, because variables taken off the shown
      // list stay in the slots behind its end.
      for (uint16_t i = 0; i < 6; ++i) {
        if (i == area.ListLength) s.list += "| ";
        const std::string name =
            name_of(p.memory.Word(area.VariableList.Plus(static_cast<uint16_t>(2 * i))));
        s.list += name + " ";
        // Reads the descriptor that name_of has just brought into the window, so it must follow
        // that call.
        if (area.DescriptorWindow.HiddenFlag) s.hidden += name;
      }
      // With six shown, the loop ends before i reaches ListLength, so the bar is added here;
      // otherwise it already stands ahead of the first entry behind the end.
      if (area.ListLength == 6) s.list += "|";
      while (!s.list.empty() && s.list.back() == ' ') s.list.pop_back();
      std::sort(s.hidden.begin(), s.hidden.end());
      seen.push_back(s);
    }
  };
  const auto run = Start("S.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_EQ(seen.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string what = "case " + std::to_string(i) + ": " + ::testing::PrintToString(c.cells);
    EXPECT_EQ(seen[i].result, c.result) << what;
    EXPECT_EQ(seen[i].list, c.list) << what;
    EXPECT_EQ(seen[i].hidden, c.hidden_after) << what;
    EXPECT_EQ(seen[i].offset, c.offset_after) << what;
    // Accepted commands leave as many cells as came in, blank, even the ignored "?". Refused ones
    // keep their text except in the faulty cell.
    const std::vector<std::string> cleared(c.cells.size());
    EXPECT_EQ(seen[i].cells, c.result ? cleared : c.cells_after) << what;
  }
}

}  // namespace
}  // namespace qv::workarea
