// The lane paths this build holds, the checks that confirm one for a run, and the choice.
//
// A lane path's exponential is exact by its error budget (lane_loops.hpp) as long as the
// platform's exp is as accurate as the budget assumes. The checks confirm that on the arguments
// that matter, briefly enough to cost a run well under a millisecond: first the run's own
// exponent range (where every argument of the run lies), then, once per process, the special
// arguments and the wider ranges. Any difference from std::exp, or from the portable loops on a
// short column, makes the run take the next narrower path, and in the end the portable loops.
#include "lanes/lane_choice.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#if defined(__x86_64__)
#include "lanes/lane_loops_avx2.hpp"
#include "lanes/lane_loops_avx512.hpp"
#endif

namespace soilcol {

namespace {

#if defined(__x86_64__)
const built_path paths[] = {
    {lane_path::avx512, "avx512", 8, avx512f_supported, exp8_array,
     {avx512_face_loop, avx512_node_loop, avx512_window_step}, exp8_decided, dz8_quotients},
    {lane_path::avx2, "avx2", 4, avx2_fma_supported, exp4_array,
     {avx2_face_loop, avx2_node_loop, avx2_window_step}, exp4_decided, dz4_quotients},
};
constexpr std::size_t path_count = std::size(paths);
#else
const built_path* const paths = nullptr;
constexpr std::size_t path_count = 0;
#endif

// Arguments spread over the whole range of a run's exponent, and packed next to 0, where the
// results lie just below 1 and their spacing halves.
constexpr int run_sample = 2048;
constexpr int near_zero_sample = 256;
// Once per process: the whole range of exp and the range of common soils.
constexpr int wide_sample = 2048;

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// NaNs count as equal whatever their sign and payload: those of an operation on two NaNs follow
// the compiler's choice of operand order, and nothing shows them.
bool same_value(double x, double y) { return (std::isnan(x) && std::isnan(y)) || bits(x) == bits(y); }

bool exp_agrees_at(const built_path& path, const std::vector<double>& x) {
  std::vector<double> y(x.size());
  path.exp_array(x.data(), y.data(), static_cast<int>(x.size()));
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (bits(y[i]) != bits(std::exp(x[i]))) return false;
  }
  return true;
}

// Arguments where a lane exponential is most easily wrong: zeros, infinities, NaNs, the ends of
// the range it computes itself, results next to the ends of the doubles and at powers of two.
std::vector<double> special_arguments() {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> x{0.0,      -0.0,     inf,     -inf,     nan,    -nan,   700.0,
                        -700.0,   699.9999999999999, -699.9999999999999, 709.78, 709.79,
                        -708.4,   -708.5,   -745.13, -745.14,  1e-320, -1e-320, 0x1p-60,
                        -0x1p-60, 1.0,      -1.0};
  const double ln2 = std::log(2.0);
  for (int n = -8; n <= 8; ++n) {
    const double at = n * ln2;
    x.push_back(std::nextafter(at, -inf));
    x.push_back(at);
    x.push_back(std::nextafter(at, inf));
  }
  return x;
}

// The nodes of the short column of the run check: on, next to and beyond both bounds, equal
// pairs so that faces fall exactly on a bound, a NaN, +inf beside -inf (a face with no mean but
// a difference), then values spread over the bounds and a little beyond; 71 faces fill blocks of
// groups side by side and leave a partial group at the top, for four and for eight lanes.
std::vector<double> check_column(const step_consts& c) {
  const double lo = c.thmin, hi = c.thmax;
  const double mid = lo + (hi - lo) * 0.5;
  std::vector<double> u{hi + 0.05, hi, hi, std::nextafter(hi, -1.0), mid, lo, lo,
                        std::nextafter(lo, 2.0), lo - 0.02, std::numeric_limits<double>::quiet_NaN(),
                        mid, std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), mid};
  double frac = 0.0;
  while (u.size() < 72) {
    frac += 0.6180339887498949;
    if (frac >= 1.0) frac -= 1.0;
    u.push_back(lo + (hi - lo) * (1.4 * frac - 0.2));
  }
  return u;
}

bool same_columns(const std::vector<double>& u_a, const std::vector<double>& q_a,
                  const std::vector<double>& u_b, const std::vector<double>& q_b) {
  for (std::size_t i = 0; i < u_a.size(); ++i) {
    if (!same_value(u_a[i], u_b[i]) || !same_value(q_a[i], q_b[i])) return false;
  }
  return true;
}

// The path's face and node loops one after the other, and its window step, against the portable
// loops.
bool loops_agree(const lane_loops& loops, const step_consts& c) {
  const std::vector<double> start = check_column(c);
  std::vector<double> u_path = start, u_port = start;
  const int faces = static_cast<int>(start.size()) - 1;
  std::vector<double> q_path(start.size()), q_port(start.size());
  loops.faces(c, u_path.data(), q_path.data(), faces);
  plain_lane_loops.faces(c, u_port.data(), q_port.data(), faces);
  q_path[faces] = q_port[faces] = c.top_flux;
  loops.nodes(c, u_path.data() + 1, q_path.data(), faces);
  plain_lane_loops.nodes(c, u_port.data() + 1, q_port.data(), faces);
  if (!same_columns(u_path, q_path, u_port, q_port)) return false;
  if (loops.step == nullptr) return true;
  std::vector<double> u_step = start, q_step(start.size());
  q_step[faces] = c.top_flux;
  loops.step(c, u_step.data(), q_step.data(), faces, faces);
  return same_columns(u_step, q_step, u_port, q_port);
}

// The checks made once per process, path by path.
bool path_agrees_everywhere_cached(std::size_t index) {
  static std::once_flag once[path_count > 0 ? path_count : 1];
  static bool agrees[path_count > 0 ? path_count : 1];
  std::call_once(once[index], [index] { agrees[index] = path_agrees_everywhere(paths[index]); });
  return agrees[index];
}

}  // namespace

std::span<const built_path> built_paths() { return {paths, path_count}; }

const built_path* built_path_of(lane_path want) {
  for (const built_path& path : built_paths()) {
    if (path.choice == want) return &path;
  }
  return nullptr;
}

bool exp_agrees(const built_path& path, double lo, double hi, int n) {
  if (n <= 0) return true;
  std::vector<double> x(static_cast<std::size_t>(n));
  // The golden-ratio sequence spreads the arguments evenly without putting them on a grid.
  double frac = 0.0;
  for (double& v : x) {
    v = lo + (hi - lo) * frac;
    frac += 0.6180339887498949;
    if (frac >= 1.0) frac -= 1.0;
  }
  x.back() = hi;
  return exp_agrees_at(path, x);
}

bool path_agrees_everywhere(const built_path& path) {
  return exp_agrees_at(path, special_arguments()) &&
         exp_agrees(path, -745.2, 709.8, wide_sample) && exp_agrees(path, -40.0, 0.0, wide_sample);
}

bool path_agrees_for_run(const built_path& path, const step_consts& c) {
  // The arguments of a run are e·(S - 1) for S in [0, 1], and -e.
  const double exponents[] = {c.a, c.b};
  for (std::size_t i = 0; i < (c.shared_exp ? 1u : 2u); ++i) {
    const double e = exponents[i];
    if (!std::isfinite(e)) continue;  // such arguments go to std::exp anyway
    const double far = -e;
    const double near_zero = std::copysign(0x1p-20, far);
    if (!exp_agrees_at(path, {far}) ||
        !exp_agrees(path, std::min(0.0, far), std::max(0.0, far), run_sample) ||
        !exp_agrees(path, std::min(0.0, near_zero), std::max(0.0, near_zero), near_zero_sample)) {
      return false;
    }
  }
  return loops_agree(path.loops, c);
}

lane_loops choose_lane_loops(const step_consts& c, lane_path want) {
  if (want == lane_path::portable) return plain_lane_loops;
  if (want != lane_path::best) {
    const built_path* path = built_path_of(want);
    return path != nullptr && path->runs_here() ? path->loops : plain_lane_loops;
  }
  for (std::size_t i = 0; i < path_count; ++i) {
    const built_path& path = paths[i];
    // The run's own range first: it is the smaller check, and the one a run cannot do without.
    if (path.runs_here() && path_agrees_for_run(path, c) && path_agrees_everywhere_cached(i)) {
      return path.loops;
    }
  }
  return plain_lane_loops;
}

}  // namespace soilcol
