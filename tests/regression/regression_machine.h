// The regression kernels' column stores as the estimation opens them (one
// slot, one item of m REALs per column, the dependent column last), in a test
// program of the package's shape: ProgramCore and BlockStores under the root
// loader with an XMS driver and the clock fixed at noon, the arrays on the
// root heap.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "regression/least_squares.h"
#include "regression/matrice.h"
#include "storage/escalier.h"
#include "support/module_fixture.h"

namespace qv::regression::fixtures {

struct RegressionMachine : test_support::PackageModules {
  using PackageModules::PackageModules;

  storage::ESCALIER& escalier() { return stores.escalier; }

  platform::FarPtr Allocate(uint32_t reals) {
    platform::FarPtr at;
    core.storage.Allocate(at, static_cast<uint16_t>(reals * sizeof(float)));
    if (at.IsNil()) throw std::runtime_error("test heap exhausted");
    return at;
  }

  // The objects of one solve: a column store holding `regressors` and then
  // `dependent` as items 1..n+1, its window, the basis buffer, the triangle
  // and the coefficient vector.
  LeastSquaresWork OpenProblem(const std::vector<std::vector<float>>& regressors,
                               const std::vector<float>& dependent) {
    const auto n = static_cast<uint16_t>(regressors.size());
    const auto m = static_cast<uint16_t>(dependent.size());
    LeastSquaresWork work{
        platform::kNil, Allocate(m), Allocate(m), Allocate(n * (n + 1u) / 2u), Allocate(n), n, m};
    if (stores.escalier.OpenEscalier(work.columns, static_cast<uint16_t>(m * sizeof(float)),
                                     static_cast<uint16_t>(n + 1), work.window, 1))
      throw std::runtime_error("column store not opened");
    for (uint16_t item = 1; item <= n + 1; ++item) {
      const auto& column = item <= n ? regressors[item - 1u] : dependent;
      stores.escalier.FetchItem(work.columns, item);
      const RealArray window = RealArray::In(memory(), work.window, m);
      for (uint16_t k = 0; k < m; ++k) window.Set(k, column[k]);
    }
    stores.escalier.FetchItem(work.columns, 0);
    return work;
  }

  // Item `item` of the store as it stands after writing every page back.
  std::vector<float> Column(const LeastSquaresWork& work, uint16_t item) {
    stores.escalier.FetchItem(work.columns, 0);
    stores.escalier.FetchItem(work.columns, item);
    const RealArray window = RealArray::In(memory(), work.window, work.observations);
    std::vector<float> column(work.observations);
    for (uint16_t k = 0; k < work.observations; ++k) column[k] = window.Get(k);
    return column;
  }
};

// The run options and environment of a regression machine.
inline std::vector<std::string> RegressionOptions(uint16_t xms_kb = 4096) {
  return {"--xms", std::to_string(xms_kb)};
}
inline platform::rootloader::RunEnvironment RegressionEnvironment() {
  platform::rootloader::RunEnvironment environment;
  environment.dos.fixed_clock = platform::dos::TimeOfDay{12, 0, 0, 0};
  return environment;
}

}  // namespace qv::regression::fixtures
