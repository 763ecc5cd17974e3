// ShowCorrelations: the mean and standard deviation of the X variable and,
// for each selected numeric variable on the main screen's current page, its
// mean, standard deviation and correlation with X over the observations in
// use (population moments: sums divided by n). The results go into the
// variable's descriptor (coefficient, statistic 2, statistic 3) and into
// column 6 of its row, in fields of 10 characters with 4 decimals.
//
// The sums are kept in double precision: in single precision Σx²/n − mean²
// cancels to nothing or below 0 on data such as years. A variable without
// spread, or an X variable without spread, has the correlation 0.0.
#pragma once

#include <cstdint>

#include "modules/ansm.h"
#include "platform/machine/memory.h"
#include "text/conver_token.h"
#include "workarea/qv_definition.h"
#include "workarea/work_area_access.h"

namespace qv::charteditor {

inline constexpr uint16_t kCorrelationsShown = 39;
inline constexpr uint16_t kCorrelationsShownStyle = 6;
inline constexpr uint16_t kStatisticFieldWidth = 10;
inline constexpr uint16_t kStatisticDecimals = 4;

class Correlations {
 public:
  Correlations(platform::Memory& memory, modules::ANSM& ansm, text::ConverToken& conver,
               workarea::QvDefinition& definition, workarea::WorkAreaAccess& access);

  // Computes and shows the statistics. With `announce`, a missing X
  // variable, selection or observation is told in a message window, and
  // message 39 follows the statistics; without it (a refill of the table
  // that keeps showing them) nothing is told. FALSE when nothing was shown.
  bool ShowCorrelations(bool announce = true);

 private:
  std::string Reals(std::initializer_list<float> values);

  platform::Memory& memory_;
  modules::ANSM& ansm_;
  text::ConverToken& conver_;
  workarea::QvDefinition& definition_;
  workarea::WorkAreaAccess& access_;
};

}  // namespace qv::charteditor
