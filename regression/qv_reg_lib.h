// QvRegLib: weighted least-squares regression of the dependent variable on
// the selected variables of the work area, with bootstrap replications, and
// the way back to the chart editor.
//
// An estimation reorders the variable list (the n regressors, the dependent
// variable, the new variable "estimate", then the rest), adds "estimate"
// (the fitted values, in the spare REAL of every observation) and leaves its
// results on the descriptors:
//   regressor        coefficient, statistic 2 0.0 (after a bootstrap: the
//                    bootstrap mean), statistic 3 its scale (after a
//                    bootstrap: the bootstrap standard deviation)
//   dependent        mean, population standard deviation, 1.0
//   "estimate"       mean, standard deviation and minimum and maximum of the
//                    fitted values, their correlation with the dependent
// Every row of the regressors' and the dependent variable's values is
// multiplied by the root of its weight and solved in double precision
// (regression/least_squares); an observation of weight 0 is out of the
// regression and of the bootstrap's resamples. The coefficients are stored
// as REALs. A model with a constant term has one column more, after the
// regressors: 1 in every row (times the root weight); its coefficient is
// kept here, not on a descriptor. The fit statistics of "estimate" are
// unweighted over the m observations in use.
//
// "estimate" stays in the data set: the list given back to the chart editor
// holds it after the variables it showed.
//
// Every failure (no memory, a store that cannot be made, the sizes, the
// selection, collinear regressors, values that cannot be used, no weight
// above 0) releases what the estimation made, shows its message and asks,
// with message 77 (132 when the message gave a cause other than too many
// variables), whether to end the run or go back to the chart editor; either
// way the work area is given back as the chart editor left it.
#pragma once

#include <cfloat>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dataset/data_set_writer.h"
#include "modules/ansm.h"
#include "modules/deceiver.h"
#include "platform/machine/image.h"
#include "regression/least_squares.h"
#include "regression/random.h"
#include "runtime/console.h"
#include "runtime/storage_selector.h"
#include "runtime/termination.h"
#include "storage/escalier.h"
#include "workarea/qv_definition.h"
#include "workarea/variable_roles.h"
#include "workarea/work_area_access.h"

namespace qv::regression {

// The sizes the 16-bit allocations allow: the triangle takes 2n(n+1) bytes,
// a column 4m.
inline constexpr uint16_t kMostRegressors = 127;
inline constexpr uint16_t kMostObservations = 16383;
// "estimate" takes the spare REAL (a numeric value number up to 255) and
// the spare descriptor item (a base list entry up to 255).
inline constexpr uint16_t kMostBaseEntries = 255;
inline constexpr uint16_t kDefaultReplications = 512;
inline constexpr uint16_t kMostReplications = 10000;
// A bootstrap gives up when its resamples keep coming out collinear.
inline constexpr uint32_t kDrawsPerReplication = 100;
inline constexpr const char* kEstimateName = "estimate";
inline constexpr const char* kEditorProgram = "QvGraph";
// The constant term's name on the screens and in saved files.
inline constexpr const char* kConstantName = "constant";

// Message numbers. The storage-error reports are messages 2 (a store cannot
// be made) and 5 (a store cannot be released), with the store's name.
inline constexpr uint16_t kStorageMessage = 2;
inline constexpr uint16_t kReleaseMessage = 5;
inline constexpr uint16_t kNothingInUseMessage = 27;  // no observation or no variable
inline constexpr uint16_t kNoMemoryMessage = 75;
inline constexpr uint16_t kStoppedMessage = 77;  // the question before leaving
// The question without the hint of too many variables, after a message
// that gives the cause.
inline constexpr uint16_t kStoppedForCauseMessage = 132;
inline constexpr uint16_t kCollinearMessage = 78;
inline constexpr uint16_t kUnusableValueMessage = 95;  // with the variable's name
inline constexpr uint16_t kBadWeightMessage = 96;      // with the observation's number
inline constexpr uint16_t kNoEstimateSlotMessage = 97;
inline constexpr uint16_t kLabelDependentMessage = 113;  // with the variable's name
inline constexpr uint16_t kLabelWeightMessage = 114;     // with the variable's name
inline constexpr uint16_t kTooManyRegressorsMessage = 115;
inline constexpr uint16_t kTooManyObservationsMessage = 116;
inline constexpr uint16_t kEstimateInUseMessage = 140;  // with the variable's name
inline constexpr uint16_t kFewDigitsMessage = 130;      // with the digits that can be trusted
inline constexpr uint16_t kNoWeightMessage = 131;       // every weight is 0

// The relative rounding of a REAL, and the decimal digits it keeps for
// certain.
inline constexpr double kRealRounding = 0x1p-24;
inline constexpr uint16_t kRealDigits = FLT_DIG;
// The digits of the coefficients that can be trusted: those of a REAL less
// what the problem's sensitivity to the inputs' rounding takes, 0 to
// kRealDigits.
uint16_t TrustedDigits(const LeastSquaresSolution& solution);

// The roles a regression needs: an X variable (message 26), a Y variable
// (message 28) and observations in use with a list of variables (message
// 27); message 0 when they are given.
inline constexpr uint16_t kNoRegressor = 28;
uint16_t RefuseRoles(const records::WorkArea& area);

// What the estimation cannot take from the roles given: a message and the
// text it names; message 0 when it can. A label dependent variable or
// weight, more regressors or observations in use than the sizes allow, or
// no value slot and descriptor left for "estimate", or the "estimate" of
// an earlier regression given a role (this regression replaces its values).
struct InputRefusal {
  uint16_t message = 0;
  std::string text;
};
InputRefusal RefuseInputs(const records::WorkArea& area, workarea::WorkAreaAccess& access);

// The constant term of a model that has one.
struct ConstantTerm {
  float coefficient = 0.0f;
  float mean = 0.0f, deviation = 0.0f;  // of its bootstrap replications
};

class QvRegLib {
 public:
  QvRegLib(platform::ImageSpace& space, runtime::Console& console,
           runtime::Termination& termination, runtime::StorageSelector& storage,
           storage::ESCALIER& escalier, workarea::QvDefinition& definition,
           workarea::WorkAreaAccess& access, RANDOM& random, modules::ANSM& ansm,
           modules::Deceiver& deceiver);

  // The whole estimation; on failure it does not return (see above).
  void EstimateRegression();
  // BootstrapCount replications (0 means 512, more than 10000 means 10000)
  // on resamples of the m observations; the regressors get the mean and
  // standard deviation of their coefficients, "estimate" the fit of the mean
  // coefficients, and the chart type becomes the histogram.
  void Bootstrap();
  // Discards the replications and fits the plain coefficients again.
  void LeaveBootstrap();
  // The fitted values into "estimate" and the statistics: r = 0 with the
  // current coefficients (the bootstrap means in bootstrap mode), r > 0 with
  // those of replication r.
  void ComputeFit(uint16_t r);
  // Gives the work area back as the chart editor left it and hands over to
  // the chart editor.
  [[noreturn]] void ReturnToEditor();
  // Gives the work area back as the chart editor left it (the list, the
  // counts, the roles, the selection) and frees what the estimation made,
  // without handing over: for a program that chains elsewhere. Nothing
  // happens when there is nothing to give back.
  void Restore();

  // Whether the next estimation adds the constant term; off at first, as a
  // constant otherwise enters only as a variable of the data set.
  void set_constant(bool on) { constant_ = on; }
  bool constant() const { return constant_; }
  // What the last estimation solved for: the n regressors, then the
  // constant term when the model has one (item n + 1 of every replication).
  bool model_constant() const { return model_constant_; }
  uint16_t coefficient_count() const { return k_; }
  const ConstantTerm& constant_term() const { return constant_term_; }
  // The coefficients whose fitted values "estimate" holds, as a save
  // writes them, and which fit they are.
  dataset::SavedCoefficients SavedFit();

  bool bootstrap_mode() const { return bootstrap_mode_; }
  // What the last estimation used: the regressor count n, the value
  // numbers of regressor j (from 1), of the dependent variable and of the
  // weight (0 unweighted).
  uint16_t regressor_count() const { return n_; }
  uint16_t regressor_number(uint16_t j) const { return regressors_[j - 1u].number; }
  uint16_t dependent_number() const { return dependent_number_; }
  uint16_t weight_number() const { return weight_number_; }
  // The digits of the last estimation's coefficients that can be trusted
  // (kRealDigits when all that a REAL keeps) and its condition (see
  // regression/least_squares).
  uint16_t trusted_digits() const { return trusted_digits_; }
  double condition() const { return condition_; }
  // Message 130 with the trusted digits, when they are fewer than a REAL
  // keeps; nothing otherwise.
  std::optional<std::string> FewDigitsWarning();

 private:
  // The recovery point's reason: a message (0: none, only the question of
  // ErrorPrompt) and the text it names.
  struct Stopped {
    uint16_t message;
    std::string text;
  };
  // A regressor as the estimation found it.
  struct Regressor {
    uint16_t number;  // value number
    float scale;
    std::string name;
  };
  // What EstimateRegression saves and ReturnToEditor puts back.
  struct Saved {
    platform::FarPtr variable_list;
    uint16_t variable_count, list_length;
    workarea::RoleFields roles;
    uint16_t chart_type;
  };

  records::WorkArea& Area() { return definition_.Get(); }
  records::VariableDescriptor& Descriptor() { return Area().DescriptorWindow; }
  void SetListEntry(platform::FarPtr list, uint16_t position, uint16_t entry);

  [[noreturn]] void Stop(uint16_t message, std::string text = {});
  // Releases the work, shows the failure's message and asks what to do.
  [[noreturn]] void Recover(const Stopped& stopped, const char* area);
  // Asks with the question given (message 77 or 132) whether to end the
  // run or go back to the chart editor.
  [[noreturn]] void ErrorPrompt(uint16_t question);

  void CheckSizes();
  void AllocateWork();
  void ReleaseWork();
  // The solver over the work's arrays.
  LeastSquares Solver();
  // The rows of the observations at the positions given (ascending; a
  // position may repeat) into the solver, each multiplied by the root of
  // its weight; an observation of weight 0 is left out. The estimation
  // keeps the positions it took, from which the bootstrap draws.
  void TakeRows(const std::vector<uint16_t>& positions,
                const std::function<void(std::span<const double>, double)>& take);
  // Solves and stores the coefficients; false when the regressors are
  // collinear.
  bool Solve(LeastSquares& solver);
  // The coefficients of ComputeFit(r): replication r's, or with r = 0 the
  // bootstrap means in bootstrap mode, else the estimation's.
  std::vector<float> FitCoefficients(uint16_t r);
  // The list given back gets "estimate" after the variables shown, unless
  // it holds it already.
  void KeepEstimate();
  // A name for the new variable that no other variable has.
  std::string FreeEstimateName();
  // The larger magnitude of a and b.
  static float Scale(float a, float b);

  platform::Memory& memory_;
  runtime::Console& console_;
  runtime::Termination& termination_;
  runtime::StorageSelector& storage_;
  storage::ESCALIER& escalier_;
  workarea::QvDefinition& definition_;
  workarea::WorkAreaAccess& access_;
  RANDOM& random_;
  modules::ANSM& ansm_;
  modules::Deceiver& deceiver_;

  bool bootstrap_mode_ = false;
  bool saved_taken_ = false;
  Saved saved_{};
  uint16_t n_ = 0;  // regressors
  bool constant_ = false;
  bool model_constant_ = false;
  uint16_t k_ = 0;  // coefficients: n, and the constant term
  ConstantTerm constant_term_;
  bool fitted_ = false;           // "estimate" holds this estimation's fit
  uint16_t fit_replication_ = 0;  // what ComputeFit last used
  uint16_t m_ = 0;                // observations in use
  uint16_t weight_number_ = 0;
  uint16_t dependent_number_ = 0;
  std::string dependent_name_;
  std::string estimate_name_;
  uint16_t estimate_number_ = 0;  // value number: the spare REAL
  uint16_t estimate_entry_ = 0;   // descriptor: the spare item of RelationStore
  bool estimate_made_ = false;
  std::vector<Regressor> regressors_;
  platform::FarPtr new_list_;  // the reordered list, while it exists
  uint16_t new_list_entries_ = 0;
  bool coefficients_made_ = false;
  // The solver's arrays (regression/least_squares), while there is work.
  platform::FarPtr triangle_, right_side_, block_;
  uint16_t block_rows_ = 0;
  std::vector<uint16_t> in_fit_;  // the positions of weight above 0
  // The bootstrap's rows, those of in_fit_ in its order, k_ values of x and
  // then y each: read from the stores once per bootstrap, not once per
  // replication. Host memory of the module, as the solver's own
  // arithmetic is; the stores keep the data set.
  std::vector<double> bootstrap_rows_;
  uint16_t trusted_digits_ = kRealDigits;
  double condition_ = 0.0;
};

}  // namespace qv::regression
