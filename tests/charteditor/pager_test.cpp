// How a page of a table moves: by its lines less the overlap kept in sight,
// forward only while entries lie beyond the page, back to the first entry
// once within a page of it.
#include "charteditor/pager.h"

#include <gtest/gtest.h>

namespace qv::charteditor {
namespace {

TEST(PagerTest, BackAndForwardByAPageLessTheOverlap) {
  struct Case {
    Pager pager;
    uint16_t first, total;
    uint16_t back, forward;
  };
  const Case cases[] = {
      // The variable panel: 20 rows, the last kept in sight.
      {{20, 1}, 0, 39, 0, 19},
      {{20, 1}, 19, 39, 0, 19},  // positions 20 to 39 shown: nothing beyond
      {{20, 1}, 19, 40, 0, 38},
      {{20, 1}, 20, 60, 0, 39},  // back: 20 is within a page of the first
      {{20, 1}, 21, 60, 2, 40},
      {{20, 1}, 0, 20, 0, 0},  // everything fits
      // A table page without overlap.
      {{8, 0}, 0, 9, 0, 8},
      {{8, 0}, 8, 9, 0, 8},
      {{8, 0}, 9, 30, 1, 17},
      // The replications below a heading line at 80x25: 21 lines, the last
      // kept in sight; the 22nd is reached.
      {{21, 1}, 0, 22, 0, 20},
      {{21, 1}, 20, 22, 0, 20},
      {{21, 1}, 20, 512, 0, 40},
      {{21, 1}, 40, 512, 20, 60},
      // A single line still moves.
      {{1, 1}, 0, 3, 0, 1},
      {{1, 1}, 2, 3, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "lines " << c.pager.lines << " overlap " << c.pager.overlap
                                      << " first " << c.first << " total " << c.total);
    EXPECT_EQ(c.pager.Back(c.first), c.back);
    EXPECT_EQ(c.pager.Forward(c.first, c.total), c.forward);
  }
}

}  // namespace
}  // namespace qv::charteditor
