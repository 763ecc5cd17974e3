/*
 * Fits a least-squares regression on the shared work area, resamples it by bootstrap and puts the
 * work area back on the way out. EstimateRegression saves the caller's state, builds a new
 * variable list, streams weighted rows through a LeastSquares solver and stores the fitted values
 * in the estimate variable. Bootstrap and LeaveBootstrap need a finished estimation, whose list
 * order, regressor table and in-fit positions they reuse. bootstrap_mode_ decides where
 * coefficients are written and read. Stop throws to Recover, which leads through Restore to the
 * program's end or to the editor.
 */
#include "regression/qv_reg_lib.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "charteditor/chart_preparation.h"
#include "records/record_text.h"
#include "regression/matrice.h"
#include "runtime/moments.h"

namespace qv::regression {
namespace {

constexpr uint16_t kRealSize = sizeof(float);

// Lowercase letters are folded first, so 'o' and 'O' both end the program from ErrorPrompt; a key
// outside these three leads back to the editor.
bool IsEndKey(uint8_t key) {
  const uint8_t upper = (key >= 'a' && key <= 'z') ? static_cast<uint8_t>(key - 'a' + 'A') : key;
  return upper == 'O' || upper == 'Y' || upper == 'Q';
}

}  // namespace

QvRegLib::QvRegLib(platform::ImageSpace& space, runtime::Console& console,
                   runtime::Termination& termination, runtime::StorageSelector& storage,
                   storage::ESCALIER& escalier, workarea::QvDefinition& definition,
                   workarea::WorkAreaAccess& access, RANDOM& random, modules::ANSM& ansm,
                   modules::Deceiver& deceiver)
    : memory_(space.machine().memory()),
      console_(console),
      termination_(termination),
      storage_(storage),
      escalier_(escalier),
      definition_(definition),
      access_(access),
      random_(random),
      ansm_(ansm),
      deceiver_(deceiver) {}

// Positions count from 1 and entries are 16-bit words, so position 3 is written at byte offset 4.
// The list is a parameter because a new one is filled while the work area still points at the old
// one.
void QvRegLib::SetListEntry(platform::FarPtr list, uint16_t position, uint16_t entry) {
  memory_.SetWord(list.Plus(static_cast<uint16_t>(2 * (position - 1))), entry);
}

// Applied to a column's maximum and minimum it gives the largest magnitude in the column: 2 and -5
// give 5.
float QvRegLib::Scale(float a, float b) {
  return std::fabs(a) > std::fabs(b) ? std::fabs(a) : std::fabs(b);
}

// Unwinds to the catch in EstimateRegression or Bootstrap, so it has to be called from within
// their try blocks. Message 0 opens no message window of its own; Recover then goes straight to
// the closing question.
void QvRegLib::Stop(uint16_t message, std::string text) { throw Stopped{message, std::move(text)}; }

// --- estimation ------------------------------------------------------------

void QvRegLib::EstimateRegression() {
  records::WorkArea& area = Area();
  bootstrap_mode_ = false;
  // Taken before the first change to these fields, because Restore writes them back. The flags and
  // the nil list set next tell Restore how far the run had come.
  saved_ = Saved{area.VariableList, area.VariableCount, area.ListLength,
                 workarea::RoleFields::Of(area), area.ChartType};
  saved_taken_ = true;
  estimate_made_ = false;
  fitted_ = false;
  fit_replication_ = 0;
  coefficients_made_ = false;
  new_list_ = platform::kNil;
  regressors_.clear();
  area.use_all = 0;
  // "In model" starts as the selection, so that a way back at any step gives
  // the chart editor its own selection again.
  for (uint16_t p = 1; p <= saved_.list_length; ++p) {
    access_.SelectVariable(access_.ListEntry(p));
    Descriptor().in_model = Descriptor().selected;
  }

  weight_number_ = 0;
  if (area.WeightVariable > 0) {
    access_.SelectVariable(area.WeightVariable);
    weight_number_ = Descriptor().number;
  }
  access_.SelectVariable(area.DependentVariable);
  dependent_number_ = Descriptor().number;
  dependent_name_ = records::FieldText(Descriptor().name);
  Descriptor().in_model = 0;
  n_ = area.RegressorCount = area.SelectedCount;
  // The switch is copied so that the whole run keeps one model: k_ sizes the coefficients, the
  // solver's arrays and the bootstrap items, and the sizes are computed from it again when memory
  // is freed. Three regressors and a constant give k_ = 4, with the constant at index 3.
  model_constant_ = constant_;
  k_ = static_cast<uint16_t>(n_ + (model_constant_ ? 1 : 0));
  constant_term_ = {};
  m_ = area.UsedObservations;

  try {
    CheckSizes();
    storage_.Allocate(area.Coefficients, static_cast<uint16_t>(kRealSize * k_));
    if (area.Coefficients.IsNil()) Stop(kNoMemoryMessage);
    coefficients_made_ = true;
    // The estimate takes the slot just after the base variables: with 3 labels and 10 numeric
    // variables its number is 11 and its entry 14. While those counts stand, a later regression
    // reuses the same slot.
    estimate_number_ = static_cast<uint16_t>(area.NumericCount + 1);
    estimate_entry_ = static_cast<uint16_t>(area.LabelCount + area.NumericCount + 1);
    // The "estimate" of an earlier regression is listed already.
    bool listed = false;
    for (uint16_t p = 1; p <= saved_.list_length; ++p)
      listed = listed || access_.ListEntry(p) == estimate_entry_;
    area.VariableCount = static_cast<uint16_t>(saved_.list_length + (listed ? 0 : 1));
    new_list_entries_ = area.VariableCount;
    storage_.Allocate(new_list_, static_cast<uint16_t>(2 * new_list_entries_));
    if (new_list_.IsNil()) Stop(kNoMemoryMessage);
    AllocateWork();

    // The regressors, in their old order.
    uint16_t count = 0;
    // Regressor j of the old order lands at position j of the new list. Setting in_model while
    // clearing `selected` keeps the original selection recoverable at any point, since entries not
    // reached yet still hold the copy made at the start.
    for (uint16_t p = 1; p <= saved_.list_length; ++p) {
      const uint16_t entry =
          memory_.Word(saved_.variable_list.Plus(static_cast<uint16_t>(2 * (p - 1))));
      if (entry == area.DependentVariable || entry == estimate_entry_) continue;
      access_.SelectVariable(entry);
      records::VariableDescriptor& d = Descriptor();
      if (!d.selected) {
        d.in_model = 0;
        continue;
      }
      d.in_model = 1;
      if (++count > n_) Stop(0);
      const std::string name = records::FieldText(d.name);
      const float scale = Scale(d.maximum, d.minimum);
      if (!std::isfinite(scale)) Stop(kUnusableValueMessage, name);
      if (scale == 0.0f) Stop(kCollinearMessage);  // an all-zero regressor
      // statistic3 holds the scale until a bootstrap puts a deviation there; regressors_ keeps its
      // own copy for LeaveBootstrap.
      d.statistic3 = scale;
      d.selected = 0;
      SetListEntry(new_list_, count, entry);
      regressors_.push_back({d.number, scale, name});
    }
    // A different count means that the selected entries do not match SelectedCount, from which the
    // arrays were sized.
    if (count != n_) Stop(0);

    // The dependent variable, the new variable, then every other one.
    SetListEntry(new_list_, ++count, area.DependentVariable);
    estimate_name_ = FreeEstimateName();
    access_.SelectVariable(estimate_entry_);
    records::SetFieldText(Descriptor().name, estimate_name_);
    Descriptor().number = estimate_number_;
    Descriptor().label = 0;
    Descriptor().in_model = 0;
    Descriptor().selected = 1;
    estimate_made_ = true;
    SetListEntry(new_list_, ++count, estimate_entry_);
    for (uint16_t p = 1; p <= saved_.list_length; ++p) {
      const uint16_t entry =
          memory_.Word(saved_.variable_list.Plus(static_cast<uint16_t>(2 * (p - 1))));
      if (entry == area.DependentVariable || entry == estimate_entry_) continue;
      access_.SelectVariable(entry);
      // Regressors are placed already, and the first pass left in_model at 0 for the others, so
      // this mark separates the two.
      if (Descriptor().in_model) continue;
      if (count >= area.VariableCount) Stop(0);
      SetListEntry(new_list_, ++count, entry);
    }
    // The switch waits until the list is complete. Solve and ComputeFit reach regressor j through
    // position j and the dependent variable through position n_ + 1, so they must run after it.
    area.VariableList = new_list_;

    std::vector<uint16_t> positions(m_);
    for (uint16_t k = 0; k < m_; ++k) positions[k] = static_cast<uint16_t>(k + 1);
    LeastSquares solver = Solver();
    TakeRows(positions, [&](std::span<const double> x, double y) { solver.AddRow(x, y); });
    if (!Solve(solver)) Stop(kCollinearMessage);
    ReleaseWork();
    ComputeFit(0);
  } catch (const Stopped& stopped) {
    Recover(stopped, "workarea");
  }

  area.SelectedCount = 1;
  area.ChartVariable = estimate_entry_;
  area.sort_variable = 0;
  area.grouping_variables[0] = area.grouping_variables[1] = 0;
  area.ListLength = area.VariableCount;
}

// Returns the message for the first missing requirement, or 0 when the roles allow a regression. A
// missing dependent variable is reported before a missing regressor, and that before missing
// observations.
uint16_t RefuseRoles(const records::WorkArea& area) {
  if (area.DependentVariable == 0) return charteditor::kNothingToChart;
  if (area.SelectedCount == 0) return kNoRegressor;
  if (area.UsedObservations == 0 || area.VariableList.IsNil())
    return charteditor::kNoObservationInUse;
  return 0;
}

// Returns the first refusal found, or a default result when the inputs pass. It selects variables
// as it goes, so a caller must not count on the one selected before the call.
InputRefusal RefuseInputs(const records::WorkArea& area, workarea::WorkAreaAccess& access) {
  for (const auto& [entry, message] : {std::pair{area.DependentVariable, kLabelDependentMessage},
                                       std::pair{area.WeightVariable, kLabelWeightMessage}}) {
    if (entry == 0) continue;
    access.SelectVariable(entry);
    if (area.DescriptorWindow.label != 0)
      return {message, records::FieldText(area.DescriptorWindow.name)};
  }
  if (area.SelectedCount > kMostRegressors)
    return {kTooManyRegressorsMessage, std::to_string(area.SelectedCount)};
  if (area.UsedObservations > kMostObservations)
    return {kTooManyObservationsMessage, std::to_string(area.UsedObservations)};
  // There are two limits because the estimate needs one more numeric number and one more entry;
  // either being used up refuses the regression.
  if (area.NumericCount >= kMostBaseEntries ||
      area.LabelCount + area.NumericCount >= kMostBaseEntries)
    return {kNoEstimateSlotMessage, ""};
  // The values of an earlier "estimate" are replaced by this regression's
  // fit: it cannot also be one of its inputs.
  const auto estimate = static_cast<uint16_t>(area.LabelCount + area.NumericCount + 1);
  for (uint16_t p = 1; p <= area.ListLength; ++p) {
    if (access.ListEntry(p) != estimate) continue;
    access.SelectVariable(estimate);
    if (area.DescriptorWindow.selected != 0 || area.DependentVariable == estimate ||
        area.WeightVariable == estimate)
      return {kEstimateInUseMessage, records::FieldText(area.DescriptorWindow.name)};
  }
  return {};
}

// Tests the limits again inside the run, where a breach becomes a Stop. It must come before the
// allocations, whose byte counts are cut to 16 bits.
void QvRegLib::CheckSizes() {
  const records::WorkArea& area = Area();
  if (n_ == 0 || m_ == 0) Stop(kNothingInUseMessage);
  if (n_ > kMostRegressors) Stop(0);
  if (m_ > kMostObservations) Stop(kNoMemoryMessage);
  if (area.NumericCount >= kMostBaseEntries ||
      area.LabelCount + area.NumericCount >= kMostBaseEntries)
    Stop(kNoEstimateSlotMessage);
}

std::string QvRegLib::FreeEstimateName() {
  const records::WorkArea& area = Area();
  std::vector<std::string> names;
  // The estimate's own slot lies just beyond this range, so the name of an earlier estimate does
  // not block its reuse.
  const uint16_t base = static_cast<uint16_t>(area.LabelCount + area.NumericCount);
  for (uint16_t item = 1; item <= base; ++item) {
    access_.SelectVariable(item);
    names.push_back(records::FieldText(Descriptor().name));
  }
  for (uint16_t k = 1; k <= area.DerivedCount && !area.VariableStore.IsNil(); ++k) {
    access_.SelectVariable(static_cast<uint16_t>(records::kDerivedBase + k));
    names.push_back(records::FieldText(Descriptor().name));
  }
  const auto taken = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  std::string name = kEstimateName;
  // Numbering starts at 2, and the base name is shortened so that the result stays within 8
  // characters: an eight-letter name keeps seven letters before 2 and six before 10.
  for (unsigned k = 2; taken(name); ++k) {
    const std::string suffix = std::to_string(k);
    name = std::string(kEstimateName).substr(0, 8 - suffix.size()) + suffix;
  }
  return name;
}

void QvRegLib::AllocateWork() {
  // k_ and block_rows_ must stay unchanged until ReleaseWork, which computes the buffer sizes from
  // them again. If an allocation fails, the buffers already obtained are freed by Recover.
  block_rows_ = BlockRows(k_, m_);
  for (auto [buffer, bytes] :
       {std::pair{&triangle_, TriangleBytes(k_)}, std::pair{&right_side_, RightSideBytes(k_)},
        std::pair{&block_, BlockBytes(k_, block_rows_)}}) {
    storage_.Allocate(*buffer, bytes);
    if (buffer->IsNil()) Stop(kNoMemoryMessage);
  }
}

// Frees in the reverse order of allocation and sets the pointers to nil, so a repeated call, as
// from Recover and then Restore, frees nothing twice.
void QvRegLib::ReleaseWork() {
  for (auto [buffer, bytes] :
       {std::pair{&block_, BlockBytes(k_, block_rows_)},
        std::pair{&right_side_, RightSideBytes(k_)}, std::pair{&triangle_, TriangleBytes(k_)}}) {
    if (!buffer->IsNil()) storage_.Deallocate(*buffer, bytes);
    *buffer = platform::kNil;
  }
}

// The solver works directly in the three buffers and its constructor clears the triangle and the
// right side. It therefore needs AllocateWork first and must not be used after ReleaseWork.
LeastSquares QvRegLib::Solver() {
  return LeastSquares(LeastSquaresArrays{
      DoubleArray::In(memory_, triangle_, k_ * (k_ + 1u) / 2u),
      DoubleArray::In(memory_, right_side_, k_ + 1u),
      DoubleArray::In(memory_, block_, static_cast<uint32_t>(block_rows_) * (k_ + 1u)), k_,
      block_rows_});
}

void QvRegLib::TakeRows(const std::vector<uint16_t>& positions,
                        const std::function<void(std::span<const double>, double)>& take) {
  records::WorkArea& area = Area();
  const bool first_estimate = !bootstrap_mode_;
  // Bootstrap passes in_fit_ itself as `positions`; clearing it in that mode would empty the list
  // while it is being read.
  if (first_estimate) in_fit_.clear();
  std::string bad_weight;
  // The first column (the dependent variable, then the regressors in
  // order) with a value that is not a number: its name.
  size_t bad_column = n_ + 1u;
  // A model with a constant term has its column after the regressors.
  std::vector<double> x(k_);
  double y = 0.0;
  bool taken = false;
  for (size_t p = 0; p < positions.size(); ++p) {
    // A position drawn again follows itself: its row is the one just built.
    if (p > 0 && positions[p] == positions[p - 1]) {
      // x and y still hold the previous row here, and `taken` remembers whether that row was
      // accepted, so a repeat of a skipped observation is skipped too.
      if (taken) take(x, y);
      continue;
    }
    const uint16_t observation =
        memory_.Word(area.ObservationMap.Plus(static_cast<uint16_t>(2 * (positions[p] - 1))));
    access_.SelectObservation(observation);
    double root = 1.0;
    if (weight_number_ != 0) {
      const double w = access_.ValueOf(weight_number_);
      if (!(w >= 0.0) || !std::isfinite(w)) {
        if (bad_weight.empty()) bad_weight = std::to_string(observation);
        taken = false;
        continue;
      }
      // An observation of weight 0 is out of the regression.
      taken = w > 0.0;
      if (!taken) continue;
      // Scaling by the root makes the squared residual count w times: with weight 4, y = 3 and x =
      // 5 enter as 6 and 10, and the constant's column holds 2.
      root = std::sqrt(w);
    }
    taken = true;
    y = access_.ValueOf(dependent_number_) * root;
    // Index 0 stands for the dependent variable, j + 1 for regressor j, and n_ + 1 for none.
    // Taking the minimum over the rows reports the earliest column, whichever row it came from.
    if (!std::isfinite(y)) bad_column = 0;
    for (uint16_t j = 0; j < n_; ++j) {
      x[j] = access_.ValueOf(regressors_[j].number) * root;
      if (!std::isfinite(x[j])) bad_column = std::min<size_t>(bad_column, j + 1u);
    }
    if (model_constant_) x[n_] = root;
    take(x, y);
    if (first_estimate) in_fit_.push_back(positions[p]);
  }
  // A refused weight is reported before an unusable value. Rows with an unusable value have
  // reached `take` by now, so whatever it collected must be dropped after a Stop.
  if (!bad_weight.empty()) Stop(kBadWeightMessage, bad_weight);
  if (bad_column <= n_)
    Stop(kUnusableValueMessage,
         bad_column == 0 ? dependent_name_ : regressors_[bad_column - 1u].name);
}

bool QvRegLib::Solve(LeastSquares& solver) {
  records::WorkArea& area = Area();
  std::vector<double> b(k_);
  const LeastSquaresSolution solution = solver.Solve(b);
  // m_ is above 0 and a refused weight has already stopped the run, so having no rows means that
  // no weight is above 0.
  if (solution.rows == 0) Stop(kNoWeightMessage);
  if (!bootstrap_mode_) {
    trusted_digits_ = TrustedDigits(solution);
    condition_ = solution.condition;
  }
  const RealArray coefficients = RealArray::In(memory_, area.Coefficients, k_);
  // A replication goes into the coefficient buffer and the estimation into the descriptors, so the
  // least-squares coefficients survive a bootstrap. A singular solution writes zeros here as well;
  // the caller must act on the false result.
  for (uint16_t j = 1; j <= n_; ++j) {
    const auto c = static_cast<float>(b[j - 1u]);
    if (bootstrap_mode_) {
      coefficients.Set(j - 1u, c);
    } else {
      access_.SelectVariable(access_.ListEntry(j));
      Descriptor().coefficient = c;
      Descriptor().statistic2 = 0.0f;
    }
  }
  if (model_constant_) {
    const auto c = static_cast<float>(b[n_]);
    if (bootstrap_mode_)
      coefficients.Set(n_, c);
    else
      constant_term_.coefficient = c;
  }
  return !solution.singular;
}

std::optional<std::string> QvRegLib::FewDigitsWarning() {
  if (trusted_digits_ >= kRealDigits) return std::nullopt;
  return ansm_.MessageText(kFewDigitsMessage, std::to_string(trusted_digits_));
}

uint16_t TrustedDigits(const LeastSquaresSolution& solution) {
  // A REAL keeps about -log10(2^-24) = 7.2 decimal digits; the inputs'
  // rounding to REAL, magnified by the problem's sensitivity, takes some.
  const double digits = std::floor(-std::log10(solution.sensitivity * kRealRounding));
  return static_cast<uint16_t>(
      std::clamp(std::isfinite(digits) ? digits : 0.0, 0.0, static_cast<double>(kRealDigits)));
}

// --- the fit -----------------------------------------------------------------

std::vector<float> QvRegLib::FitCoefficients(uint16_t r) {
  // For r above 0 the caller must have fetched replication r just before, as the values come from
  // the coefficient buffer. For r = 0 they are the bootstrap means in bootstrap mode and the
  // least-squares coefficients otherwise. The loop changes the selected variable.
  records::WorkArea& area = Area();
  std::vector<float> c(k_);
  const RealArray coefficients = RealArray::In(memory_, area.Coefficients, k_);
  for (uint16_t j = 1; j <= n_; ++j) {
    access_.SelectVariable(access_.ListEntry(j));
    c[j - 1u] = r > 0 ? coefficients.Get(j - 1u)
                      : (bootstrap_mode_ ? Descriptor().statistic2 : Descriptor().coefficient);
  }
  if (model_constant_)
    c[n_] = r > 0 ? coefficients.Get(n_)
                  : (bootstrap_mode_ ? constant_term_.mean : constant_term_.coefficient);
  return c;
}

void QvRegLib::ComputeFit(uint16_t r) {
  records::WorkArea& area = Area();
  // A replication that cannot be fetched leaves the current fit and its statistics as they are.
  if (r > 0 && escalier_.FetchItem(area.BootstrapStore, r) == 0) return;
  // Read before the estimate is selected, because FitCoefficients selects the regressors and
  // StoreValue below must write into the estimate.
  const std::vector<float> c = FitCoefficients(r);
  fitted_ = true;
  fit_replication_ = r;
  // "estimate" stays the selected variable: the fitted values are stored
  // into its slot.
  access_.SelectVariable(estimate_entry_);
  float highest = -1.0e30f, lowest = 1.0e30f;
  runtime::PairMoments sums;  // x the fitted, y the observed values
  for (uint16_t k = 1; k <= m_; ++k) {
    access_.SelectObservation(
        memory_.Word(area.ObservationMap.Plus(static_cast<uint16_t>(2 * (k - 1)))));
    // The sum uses unscaled values over all m_ observations, so an observation of weight 0 gets a
    // fitted value too and counts in the moments. A constant of 1 and a coefficient of 2 turn x =
    // 3 into 7.
    double sum = model_constant_ ? c[n_] : 0.0;
    for (uint16_t j = 0; j < n_; ++j)
      sum += static_cast<double>(access_.ValueOf(regressors_[j].number)) * c[j];
    const auto f = static_cast<float>(sum);
    const float y = access_.ValueOf(dependent_number_);
    access_.StoreValue(f);
    highest = std::max(highest, f);
    lowest = std::min(lowest, f);
    sums.Add(f, y);
  }
  access_.SelectVariable(access_.ListEntry(static_cast<uint16_t>(n_ + 1)));
  // For the dependent variable and the estimate, `coefficient` carries the mean and statistic2 the
  // deviation. The regressors' descriptors are not touched, so the bootstrap means kept in their
  // statistic2 survive.
  Descriptor().coefficient = static_cast<float>(sums.y().Mean());
  Descriptor().statistic2 = static_cast<float>(sums.y().Deviation());
  Descriptor().statistic3 = 1.0f;
  access_.SelectVariable(estimate_entry_);
  records::VariableDescriptor& d = Descriptor();
  d.coefficient = d.mean = static_cast<float>(sums.x().Mean());
  d.statistic2 = static_cast<float>(sums.x().Deviation());
  d.statistic3 = static_cast<float>(sums.Correlation());
  d.minimum = lowest;
  d.maximum = highest;
}

// --- bootstrap -----------------------------------------------------------------

void QvRegLib::Bootstrap() {
  records::WorkArea& area = Area();
  ansm_.EndScreen();
  try {
    AllocateWork();
    if (area.BootstrapCount == 0) area.BootstrapCount = kDefaultReplications;
    area.BootstrapCount = std::min(area.BootstrapCount, kMostReplications);
    const uint16_t replications = area.BootstrapCount;
    // A bootstrap made before gives way to this one.
    if (!area.BootstrapStore.IsNil() && escalier_.QuitEscalier(area.BootstrapStore))
      ansm_.MessageWindow(kReleaseMessage, "boot");
    area.BootstrapStore = platform::kNil;
    if (escalier_.OpenEscalier(area.BootstrapStore, static_cast<uint16_t>(kRealSize * k_),
                               replications, area.Coefficients, 1))
      Stop(kStorageMessage);

    for (uint16_t p = 1; p <= area.ListLength; ++p) {
      access_.SelectVariable(access_.ListEntry(p));
      Descriptor().selected = 0;
    }
    area.DependentVariable = access_.ListEntry(static_cast<uint16_t>(n_ + 1));
    area.DependentPosition = 0;
    area.SelectedCount = 1;
    access_.SelectVariable(estimate_entry_);
    Descriptor().selected = 1;

    // On a terminal the progress counts on the screen's last line.
    console_.Write("successo/eseguire  per ");
    console_.WriteCardinal(replications, 7);
    console_.Write(" volte.  Pazienza !");
    console_.WriteLn();

    // Must be set before TakeRows and Solve: otherwise TakeRows would clear in_fit_ and Solve
    // would overwrite the least-squares coefficients.
    bootstrap_mode_ = true;
    const uint32_t most_draws = kDrawsPerReplication * replications;
    // The resamples draw from the observations in the regression, those of
    // weight above 0; the rows are taken in the order of their position.
    const auto in_fit = static_cast<uint16_t>(in_fit_.size());
    const size_t row_length = k_ + 1u;
    bootstrap_rows_.clear();
    bootstrap_rows_.reserve(in_fit * row_length);
    // The scaled rows are kept in memory, k_ values and then y, so that the replications need not
    // read the observations again.
    TakeRows(in_fit_, [&](std::span<const double> x, double y) {
      bootstrap_rows_.insert(bootstrap_rows_.end(), x.begin(), x.end());
      bootstrap_rows_.push_back(y);
    });
    // Every row of the estimation is taken again, or the data changed under it.
    if (bootstrap_rows_.size() != in_fit * row_length) Stop(kNoWeightMessage);
    // How often each row of in_fit_ is drawn: the rows go to the solver in
    // the order of their positions, a row drawn again after itself.
    std::vector<uint16_t> times_drawn(in_fit);
    LeastSquares solver = Solver();
    uint32_t draws = 1;
    for (uint16_t rep = 1; rep <= replications;) {
      // `draws` is the number of the attempt about to be made, so most_draws attempts are allowed
      // in all. This ends a run whose resamples keep coming out singular.
      if (draws > most_draws) Stop(kCollinearMessage);
      std::fill(times_drawn.begin(), times_drawn.end(), uint16_t{0});
      for (uint16_t draw = 0; draw < in_fit; ++draw) {
        // With 50 rows a random value of 0.5 picks index 25. The minimum brings a product that
        // reaches 50 back to index 49, inside times_drawn.
        const auto drawn = static_cast<uint16_t>(random_.Random() * static_cast<float>(in_fit));
        ++times_drawn[std::min<uint16_t>(drawn, static_cast<uint16_t>(in_fit - 1))];
      }
      solver.Clear();
      for (uint16_t row = 0; row < in_fit; ++row) {
        const double* values = bootstrap_rows_.data() + row * row_length;
        for (uint16_t t = 0; t < times_drawn[row]; ++t)
          solver.AddRow(std::span<const double>(values, k_), values[k_]);
      }
      // Solve writes into area.Coefficients, so item `rep` must be fetched first; the loop over
      // the finished replications fetches the items again and reads them from the same place.
      if (escalier_.FetchItem(area.BootstrapStore, rep) == 0) Stop(kStorageMessage);
      const bool solved = Solve(solver);
      ++draws;
      // A singular resample is replaced by a new draw: `rep` stays, so the next attempt overwrites
      // the zeros in the same item.
      if (!solved) continue;
      if (++rep > replications) break;
      console_.WriteChar('\r');
      console_.WriteCardinal(rep, 7);
      console_.Write("/ ");
      console_.WriteCardinal(draws, 7);
    }
    console_.WriteLn();
    ReleaseWork();
    bootstrap_rows_ = {};
  } catch (const Stopped& stopped) {
    bootstrap_rows_ = {};
    Recover(stopped, "boot strap area");
  }

  std::vector<runtime::Moments> moments(k_);
  const RealArray coefficients = RealArray::In(memory_, area.Coefficients, k_);
  for (uint16_t b = 1; b <= area.BootstrapCount; ++b) {
    escalier_.FetchItem(area.BootstrapStore, b);
    for (uint16_t j = 0; j < k_; ++j) moments[j].Add(coefficients.Get(j));
  }
  // The mean goes where FitCoefficients looks for it in bootstrap mode, which is why ComputeFit(0)
  // comes after this loop. The deviation replaces the scale in statistic3.
  for (uint16_t j = 1; j <= n_; ++j) {
    access_.SelectVariable(access_.ListEntry(j));
    Descriptor().statistic2 = static_cast<float>(moments[j - 1u].Mean());
    Descriptor().statistic3 = static_cast<float>(moments[j - 1u].Deviation());
  }
  if (model_constant_) {
    constant_term_.mean = static_cast<float>(moments[n_].Mean());
    constant_term_.deviation = static_cast<float>(moments[n_].Deviation());
  }
  area.ChartType = records::kHistogram;
  ComputeFit(0);
}

void QvRegLib::LeaveBootstrap() {
  records::WorkArea& area = Area();
  if (!area.BootstrapStore.IsNil() && escalier_.QuitEscalier(area.BootstrapStore))
    ansm_.MessageWindow(kReleaseMessage, "boot");
  area.BootstrapStore = platform::kNil;
  for (uint16_t p = 1; p <= area.ListLength; ++p) {
    access_.SelectVariable(access_.ListEntry(p));
    Descriptor().selected = 0;
    if (p <= n_) {
      // The scale the columns were divided by, kept from the estimation.
      Descriptor().statistic3 = regressors_[p - 1u].scale;
      Descriptor().statistic2 = 0.0f;
    }
  }
  area.DependentVariable = access_.ListEntry(static_cast<uint16_t>(n_ + 1));
  area.DependentPosition = static_cast<uint16_t>(n_ + 1);
  access_.SelectVariable(estimate_entry_);
  Descriptor().selected = 1;
  area.SelectedCount = 1;  // the new variable is the only one selected now
  area.ChartType = saved_.chart_type;
  // Cleared before ComputeFit, which then goes back to the least-squares coefficients in the
  // descriptors.
  bootstrap_mode_ = false;
  ComputeFit(0);
}

// --- failures and the way back ---------------------------------------------------

void QvRegLib::Recover(const Stopped& stopped, const char* area) {
  ReleaseWork();
  // For a storage failure the window names the area concerned in place of the thrown text.
  if (stopped.message == kStorageMessage)
    ansm_.MessageWindow(kStorageMessage, area);
  else if (stopped.message != 0)
    ansm_.MessageWindow(stopped.message, stopped.text);
  // Collinear regressors, a weight refused or no weight above 0: the
  // message gave the cause, which is not too many variables.
  const bool cause_given = stopped.message == kCollinearMessage ||
                           stopped.message == kBadWeightMessage ||
                           stopped.message == kNoWeightMessage;
  ErrorPrompt(cause_given ? kStoppedForCauseMessage : kStoppedMessage);
}

void QvRegLib::ErrorPrompt(uint16_t question) {
  const uint8_t key = ansm_.MessageWindow(question, "");
  if (IsEndKey(key)) {
    Restore();
    termination_.Halt(0);
  }
  ReturnToEditor();
}

void QvRegLib::ReturnToEditor() {
  ansm_.EndScreen();
  ansm_.ReleaseDisplay();
  // Runs before the chain, so that the editor starts with its own list, roles and chart type in
  // the work area.
  Restore();
  deceiver_.ChainProgram(kEditorProgram);
}

void QvRegLib::Restore() {
  records::WorkArea& area = Area();
  ReleaseWork();
  if (!saved_taken_) return;
  // Cleared at once, so that a second call neither frees the lists again nor writes old values
  // over the work area.
  saved_taken_ = false;
  for (uint16_t p = 1; p <= saved_.list_length; ++p) {
    // Read from the saved list, because area.VariableList may already point at the new one, in a
    // different order.
    access_.SelectVariable(
        memory_.Word(saved_.variable_list.Plus(static_cast<uint16_t>(2 * (p - 1)))));
    Descriptor().selected = Descriptor().in_model;
  }
  if (estimate_made_) {
    access_.SelectVariable(estimate_entry_);
    Descriptor().selected = 0;
  }
  if (!area.BootstrapStore.IsNil() && escalier_.QuitEscalier(area.BootstrapStore))
    ansm_.MessageWindow(kReleaseMessage, "boot");
  area.BootstrapStore = platform::kNil;
  if (!new_list_.IsNil())
    storage_.Deallocate(new_list_, static_cast<uint16_t>(2 * new_list_entries_));
  area.VariableList = saved_.variable_list;
  if (coefficients_made_)
    storage_.Deallocate(area.Coefficients, static_cast<uint16_t>(kRealSize * k_));
  coefficients_made_ = false;
  area.VariableCount = saved_.variable_count;
  area.ListLength = saved_.list_length;
  saved_.roles.PutInto(area);
  area.ChartType = saved_.chart_type;
  area.RegressorCount = 0;
  bootstrap_mode_ = false;
  // Comes last because it extends the list and the counts just put back. Without a computed fit
  // there are no values worth listing.
  if (fitted_) KeepEstimate();
}

void QvRegLib::KeepEstimate() {
  records::WorkArea& area = Area();
  const uint16_t count = area.VariableCount;
  for (uint16_t p = 1; p <= count; ++p)
    if (access_.ListEntry(p) == estimate_entry_) return;
  platform::FarPtr list;
  storage_.Allocate(list, static_cast<uint16_t>(2 * (count + 1)));
  // Without the memory the list stays as the chart editor left it.
  if (list.IsNil()) return;
  uint16_t to = 1;
  for (uint16_t p = 1; p <= count; ++p) {
    // The estimate goes right after the first ListLength entries. With a ListLength of 4 out of 6
    // it takes position 5, and the old entries 5 and 6 move to 6 and 7. When ListLength equals the
    // count, the loop never reaches that position and the line after it appends.
    if (p == area.ListLength + 1u) SetListEntry(list, to++, estimate_entry_);
    SetListEntry(list, to++, access_.ListEntry(p));
  }
  if (area.ListLength == count) SetListEntry(list, to, estimate_entry_);
  // ListEntry reads the old list during the copy, so it can be freed only now.
  storage_.Deallocate(area.VariableList, static_cast<uint16_t>(2 * count));
  area.VariableList = list;
  area.VariableCount = static_cast<uint16_t>(count + 1);
  area.ListLength = static_cast<uint16_t>(area.ListLength + 1);
}

dataset::SavedCoefficients QvRegLib::SavedFit() {
  const records::WorkArea& area = Area();
  // The fetch also loads the replication that FitCoefficients reads next. If it fails, the result
  // falls back to the bootstrap means or the least-squares coefficients, and the description below
  // follows the same choice.
  if (fit_replication_ > 0 && escalier_.FetchItem(area.BootstrapStore, fit_replication_) == 0)
    fit_replication_ = 0;
  const std::vector<float> c = FitCoefficients(fit_replication_);
  dataset::SavedCoefficients saved;
  saved.fit = "coefficients: " +
              (fit_replication_ > 0 ? "bootstrap replication " + std::to_string(fit_replication_)
               : bootstrap_mode_
                   ? "means of " + std::to_string(area.BootstrapCount) + " bootstrap replications"
                   : std::string("least squares")) +
              "; " + estimate_name_ + " holds their fitted values";
  for (uint16_t j = 1; j <= n_; ++j) saved.variables.emplace_back(access_.ListEntry(j), c[j - 1u]);
  if (model_constant_) saved.constant = c[n_];
  return saved;
}

}  // namespace qv::regression
