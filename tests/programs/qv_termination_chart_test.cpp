// A run whose chart settings were initialised from the shipped files ends
// through the termination program: the screen table, the settings and the
// work area are released without a saved screen shown, and the LoaderBlock
// no longer points at them.
#include "definitions/chart_program.h"

namespace qv::testing {
namespace {

TEST(QvTerminationChartTest, EndsTheChartSettingsAndReleasesEverything) {
  ChartRun run;
  platform::FarPtr settings, work_area;
  const auto result = run.Run([&](ChartProgram& p) {
    p.CreateWorkArea("t");
    p.StartChart();
    ASSERT_FALSE(p.chart_ini.InitChart("Chart", "Chart"));
    settings = p.chart_definition.chart_settings();
    work_area = p.definition.work_area();
    p.core.termination.Halt(0);
  });
  ASSERT_EQ(result.status, 0) << result.report << result.errors;
  EXPECT_EQ(ProgramErrors(result), "");
  EXPECT_EQ(run.ExtendedMemoryInUse(), 0u);
  EXPECT_EQ(result.screens, "");
  const auto& block = run.harness().loader().loader_block();
  EXPECT_TRUE(block.chart_settings.IsNil());
  EXPECT_TRUE(block.work_area.IsNil());
  for (platform::FarPtr freed : {settings, work_area})
    EXPECT_THROW(run.harness().loader().heap().Deallocate(freed, 1), platform::MachineFault);
}

}  // namespace
}  // namespace qv::testing
