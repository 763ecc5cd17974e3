// How the regression program's tables scroll: the panel's rows (one kept
// cell), the result table's columns (the leading cell kept) and lines (the
// header line and one more kept); forward never goes back.
#include "regression/result_table.h"

#include <gtest/gtest.h>

namespace qv::regression {
namespace {

TEST(ScrollRuleTest, BackAndForwardByAPageLessWhatIsKept) {
  struct Case {
    ScrollRule rule;
    uint16_t first, total;
    uint16_t back, forward;
  };
  const Case cases[] = {
      // 10 variables, 8 rows: forward 0 -> 7 (0 + 8 < 10), then no further
      // (10 + 1 - 8 = 3 would go back).
      {{8, 1}, 0, 10, 0, 7},
      {{8, 1}, 7, 10, 0, 7},
      {{8, 1}, 2, 20, 0, 9},
      {{8, 1}, 9, 20, 2, 16},
      {{8, 1}, 8, 20, 0, 15},   // back: 8 is not beyond 8
      {{8, 1}, 12, 20, 5, 13},  // 12 + 8 >= 20: to the end, 20 + 1 - 8
      {{8, 1}, 0, 8, 0, 0},     // everything fits
      // 22 lines of replications: a page of 20 lines.
      {{22, 2}, 0, 512, 0, 20},
      {{22, 2}, 20, 512, 0, 40},
      {{22, 2}, 21, 512, 0, 41},  // back: 21 is not beyond 21
      {{22, 2}, 22, 512, 2, 42},
      {{22, 2}, 480, 512, 460, 500},
      {{22, 2}, 491, 512, 471, 492},  // 491 + 22 >= 511: 512 + 2 - 22
      {{22, 2}, 495, 512, 475, 495},  // never back
      {{22, 2}, 0, 20, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "page " << c.rule.page << " kept " << c.rule.kept
                                      << " first " << c.first << " total " << c.total);
    EXPECT_EQ(c.rule.Back(c.first), c.back);
    EXPECT_EQ(c.rule.Forward(c.first, c.total), c.forward);
  }
}

}  // namespace
}  // namespace qv::regression
