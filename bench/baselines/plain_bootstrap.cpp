// A plain bootstrap of a weighted least-squares regression, the yardstick of
// the bootstrap benchmark: the same algorithm as the package's in the same
// precision (each resample's weighted rows folded into R and Q'y a block of
// rows at a time by Householder reflections, in double), over a data set
// file whose columns are the regressors, then the weight, then the
// dependent variable. Prints the time of the replications alone in
// milliseconds and the deviation of the second coefficient.
//   plain_bootstrap FILE REPLICATIONS SEED
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kMostBlockBytes = 16384;

double Uniform(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1.0p-53;
}

// R (n x n, upper, row-major), Q'y and the residual sum, and a block of rows
// stored column after column.
class BlockQr {
 public:
  BlockQr(size_t n, size_t block_rows)
      : n_(n), rows_(block_rows), r_(n * n), qty_(n + 1), block_((n + 1) * block_rows) {}

  void Clear() {
    std::fill(r_.begin(), r_.end(), 0.0);
    std::fill(qty_.begin(), qty_.end(), 0.0);
    in_block_ = 0;
  }
  void AddRow(const double* x, double y) {
    for (size_t j = 0; j < n_; ++j) block_[j * rows_ + in_block_] = x[j];
    block_[n_ * rows_ + in_block_] = y;
    if (++in_block_ == rows_) Fold();
  }
  // False when R has a zero on its diagonal.
  bool Solve(std::vector<double>& b) {
    if (in_block_ > 0) Fold();
    for (size_t k = n_; k-- > 0;) {
      if (r_[k * n_ + k] == 0.0) return false;
      double t = qty_[k];
      for (size_t j = k + 1; j < n_; ++j) t -= r_[k * n_ + j] * b[j];
      b[k] = t / r_[k * n_ + k];
    }
    return true;
  }

 private:
  void Fold() {
    const size_t k = in_block_;
    for (size_t i = 0; i < n_; ++i) {
      const double* x = &block_[i * rows_];
      double below = 0.0;
      for (size_t r = 0; r < k; ++r) below += x[r] * x[r];
      if (below == 0.0) continue;
      const double top = r_[i * n_ + i];
      const double length = std::hypot(top, std::sqrt(below));
      const double alpha = top > 0.0 ? -length : length;
      const double v0 = top - alpha;
      const double tau = 2.0 / (v0 * v0 + below);
      r_[i * n_ + i] = alpha;
      for (size_t j = i + 1; j <= n_; ++j) {
        double* other = &block_[j * rows_];
        double& upper = j < n_ ? r_[i * n_ + j] : qty_[i];
        double dot = 0.0;
        for (size_t r = 0; r < k; ++r) dot += x[r] * other[r];
        const double f = tau * (v0 * upper + dot);
        upper -= f * v0;
        for (size_t r = 0; r < k; ++r) other[r] -= f * x[r];
      }
    }
    const double* y = &block_[n_ * rows_];
    for (size_t r = 0; r < k; ++r) qty_[n_] += y[r] * y[r];
    in_block_ = 0;
  }

  size_t n_, rows_;
  std::vector<double> r_, qty_, block_;
  size_t in_block_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: plain_bootstrap FILE REPLICATIONS SEED\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string line;
  size_t columns = 0;
  bool data = false;
  std::vector<double> values;
  while (std::getline(in, line)) {
    if (line.rfind("$D", 0) == 0) {
      data = true;
    } else if (line.rfind("$", 0) == 0) {
      if (line.rfind("$E", 0) == 0) break;
    } else if (!data) {
      ++columns;
    } else {
      std::istringstream cells(line);
      double v;
      while (cells >> v) values.push_back(v);
    }
  }
  if (columns < 3 || values.size() % columns != 0) return 1;
  const size_t n = columns - 2, m = values.size() / columns;
  // The weighted rows: x times the root of the weight, then y.
  std::vector<double> rows(m * (n + 1));
  for (size_t i = 0; i < m; ++i) {
    const double* v = &values[i * columns];
    const double root = std::sqrt(v[n]);
    for (size_t j = 0; j < n; ++j) rows[i * (n + 1) + j] = v[j] * root;
    rows[i * (n + 1) + n] = v[n + 1] * root;
  }
  const long replications = std::atol(argv[2]);
  uint64_t state = std::strtoull(argv[3], nullptr, 10);
  const size_t block_rows = std::clamp<size_t>(kMostBlockBytes / (sizeof(double) * (n + 1)), 1, m);

  const auto start = std::chrono::steady_clock::now();
  BlockQr qr(n, block_rows);
  std::vector<double> b(n), sum(n), squares(n);
  for (long rep = 0; rep < replications;) {
    qr.Clear();
    for (size_t k = 0; k < m; ++k) {
      const size_t source = std::min(m - 1, static_cast<size_t>(Uniform(state) * m));
      qr.AddRow(&rows[source * (n + 1)], rows[source * (n + 1) + n]);
    }
    if (!qr.Solve(b)) continue;
    for (size_t j = 0; j < n; ++j) {
      sum[j] += b[j];
      squares[j] += b[j] * b[j];
    }
    ++rep;
  }
  const double ms =
      1000.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double mean = sum[1] / replications;
  std::printf("%.4f %.6g\n", ms, std::sqrt(std::max(0.0, squares[1] / replications - mean * mean)));
  return 0;
}
