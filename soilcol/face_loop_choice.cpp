// The choice of the column kernel, with the check of the four-lane exponential against std::exp.
#include "face_loop_choice.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "face_loop_avx2.hpp"

namespace soilcol {

namespace {

// Sample sizes of the check: once per process over the ranges that soil exponents commonly
// give, and per run over the arguments of its own exponents.
constexpr int process_sample = 1 << 17;
constexpr int run_sample = 1 << 14;

bool process_sample_agrees() {
  return exp4_agrees(-40.0, 0.0, process_sample) && exp4_agrees(-700.0, 700.0, process_sample) &&
         exp4_agrees(-0x1p-20, 0x1p-20, process_sample / 8);
}

}  // namespace

bool exp4_agrees(double lo, double hi, int n) {
  if (n <= 0) return true;
  std::vector<double> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
  // The golden-ratio sequence spreads the arguments evenly without putting them on a grid; the
  // two ends are included.
  const double golden = 0.6180339887498949;
  double frac = 0.0;
  for (int i = 0; i < n; ++i) {
    x[i] = lo + (hi - lo) * frac;
    frac += golden;
    if (frac >= 1.0) frac -= 1.0;
  }
  x[n - 1] = hi;
  exp4_array(x.data(), y.data(), n);
  for (int i = 0; i < n; ++i) {
    if (std::bit_cast<std::uint64_t>(y[i]) != std::bit_cast<std::uint64_t>(std::exp(x[i]))) {
      return false;
    }
  }
  return true;
}

column_kernel choose_column_kernel(const step_consts& c, kernel_choice want) {
  if (want == kernel_choice::portable || !avx2_fma_supported()) return scalar_kernel;
  // No eight-lane loops yet: a forced eight-lane run takes the portable ones.
  if (want == kernel_choice::avx512) return scalar_kernel;
  if (want == kernel_choice::avx2) return {avx2_face_loop, avx2_node_loop};
  static const bool process_agrees = process_sample_agrees();
  if (!process_agrees) return scalar_kernel;
  // The arguments of a run are e·(S - 1) for S in [0, 1], and -e.
  for (double e : {c.a, c.b}) {
    if (!std::isfinite(e)) continue;  // such lanes go to std::exp anyway
    if (!exp4_agrees(std::min(0.0, -e), std::max(0.0, -e), run_sample)) return scalar_kernel;
  }
  return {avx2_face_loop, avx2_node_loop};
}

}  // namespace soilcol
