// The flux through one face of the column, computed with exactly the operations of k and d
// (hydraulics.hpp) but with the branches turned into selections and one exponential shared by k
// and d when their exponents are the same number.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "model/parameters.hpp"

namespace soilcol {

// Everything a step needs, hoisted out of the loops. Each hoisted value is the very operation
// the formulas make on every call (a difference, a negation, a product of two parameters), so
// hoisting changes no bit.
struct step_consts {
  double kv, a, d0, b;
  double neg_a, neg_b;  // the exponents of the branch below thmin
  double thmin, thmax;
  double span;  // thmax - thmin, the divisor of the scaled water content
  double dz, dt;
  // RN(1/dz), and whether x·(1/dz) corrected once by its remainder is x/dz to the last bit for
  // every x of the lanes' certified range (quotient_by_reciprocal_exact).
  double dz_reciprocal;
  bool dz_quotients_exact;
  double top_flux;  // -(p·r0), the inflow through the top face
  // k and d share one exponential: with the same bits in a and b, both functions take the same
  // branch and compute the same argument, so exp returns the same bits for both.
  bool shared_exp;
};

// Whether q0 = x·ry, r = q0·y - x, q = q0 - r·ry (each rounded once, r exact) gives RN(x/y) for
// every x with |x| zero or in [2^-900, 2^900], ry = RN(1/y). With |y·ry - 1| < 2^-54,
// x·ry = (x/y)(1 + d), |d| < 2^-54, so q0 lies within an ulp of x/y and r = q0·y - x is exact
// (no underflow: |x| >= 2^-968); q0 - r·ry = x/y + (x/y - q0)·d lies within ulp·2^-54 of x/y.
// A quotient of two doubles lies more than ulp·2^-54 from every midpoint (x - m·y, m a
// midpoint, is a nonzero multiple of ulp(q)·ulp(y)/2 and y < 2^(e_y + 1)), so q rounds as x/y.
// y between 2^-60 and 2^60 keeps every quotient and remainder far inside the normal range, and
// y > 0 the sign of a zero quotient (r is +0, and -r·ry would be +0 for ry < 0).
inline bool quotient_by_reciprocal_exact(double y, double ry) {
  return y >= 0x1p-60 && y <= 0x1p60 && std::fabs(std::fma(y, ry, -1.0)) < 0x1p-54;
}

inline step_consts make_step_consts(const column_params& p) {
  return {.kv = p.kv, .a = p.a, .d0 = p.d0, .b = p.b, .neg_a = -p.a, .neg_b = -p.b,
          .thmin = p.thmin, .thmax = p.thmax, .span = p.thmax - p.thmin, .dz = p.dz, .dt = p.dt,
          .dz_reciprocal = 1.0 / p.dz,
          .dz_quotients_exact = quotient_by_reciprocal_exact(p.dz, 1.0 / p.dz),
          .top_flux = -(p.p * p.r0),
          .shared_exp = std::bit_cast<std::uint64_t>(p.a) == std::bit_cast<std::uint64_t>(p.b)};
}

// The argument of exp in the rule of k and d at water content th (e the exponent, neg_e = -e).
// At or above thmax the rule needs no exponential; the 0 given there is never used, the result
// is selected as top instead, so no bit of that branch depends on the exponent (which may be
// infinite or not a number). A th that is not a number fails both tests, as in the rule.
inline double rule_argument(const step_consts& c, double e, double neg_e, double th) {
  const double s = (th - c.thmin) / c.span;
  const double below = th <= c.thmin ? neg_e : e * (s - 1.0);
  return th >= c.thmax ? 0.0 : below;
}

// q(i) = -(d(thm)·(hi - lo)/dz) - k(thm) with thm the mean of the two nodes lo (below) and hi.
inline double face_flux(const step_consts& c, double lo, double hi) {
  const double thm = (lo + hi) / 2;
  const bool saturated = thm >= c.thmax;
  double kk, dd;
  if (c.shared_exp) {
    const double ex = std::exp(rule_argument(c, c.a, c.neg_a, thm));
    kk = saturated ? c.kv : c.kv * ex;
    dd = saturated ? c.d0 : c.d0 * ex;
  } else {
    kk = saturated ? c.kv : c.kv * std::exp(rule_argument(c, c.a, c.neg_a, thm));
    dd = saturated ? c.d0 : c.d0 * std::exp(rule_argument(c, c.b, c.neg_b, thm));
  }
  return -(dd * (hi - lo) / c.dz) - kk;
}

}  // namespace soilcol
