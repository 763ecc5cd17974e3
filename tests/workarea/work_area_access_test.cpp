// The work-area accessors, used by a program after a real start-up: values
// of the current observation by value number, the descriptor window shared
// by the two descriptor stores, and the fatal store failures.
#include "workarea/work_area_access.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "programs/start_up_fixture.h"

namespace qv::charteditor {
namespace {

using programs::testing::CellText;
using programs::testing::Probe;
using ::testing::HasSubstr;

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
    seen.push_back(CellText(p.access.CellOf(513)));
    seen.push_back(std::to_string(p.access.ValueOf(2)));
    // Observation 3 of 2 leaves observation 2 current.
    p.access.SelectObservation(3);
    seen.push_back(CellText(p.access.CellOf(2)));
    // Numbers that name no slot, and a derived number without its window.
    seen.push_back(CellText(p.access.CellOf(0)));
    seen.push_back(CellText(p.access.CellOf(512)));
    seen.push_back(CellText(p.access.CellOf(257)));
    // A replication column reads the coefficients window.
    p.core.storage.Allocate(area.Coefficients, 8);
    p.memory.SetDoubleWord(area.Coefficients.Plus(4), std::bit_cast<uint32_t>(7.5f));
    seen.push_back(std::to_string(p.access.ValueOf(770)));
    seen.push_back(CellText(p.access.CellOf(770)));
  };
  const auto run = Start("T.QVX");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(seen, (std::vector<std::string>{"2", "\"two\"", "20.000000", "20", "0", "0", "0",
                                            "7.500000", "7.5"}));
}

TEST_F(WorkAreaAccessTest, DescriptorStoresShareTheWindow) {
  std::vector<std::string> seen;
  probe_body_ = [&](Probe& p) {
    records::WorkArea& area = p.definition.Get();
    const platform::FarPtr window =
        p.definition.work_area().Plus(offsetof(records::WorkArea, DescriptorWindow));
    p.access.SelectVariable(3);
    ASSERT_FALSE(p.stores.escalier.OpenEscalier(area.VariableStore,
                                                sizeof(records::VariableDescriptor), 2, window, 1));
    p.access.SelectVariable(257);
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

}  // namespace
}  // namespace qv::charteditor
