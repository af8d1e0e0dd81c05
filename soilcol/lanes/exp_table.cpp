// The tables of 2^(j/256) from a double-double Taylor series of exp(j·ln2/256).
#include "lanes/exp_table.hpp"

#include <cmath>

namespace soilcol {

namespace {

// A value hi + lo with |lo| at most half an ulp of hi.
struct dd {
  double hi, lo;
};

dd fast_two_sum(double a, double b) {  // |a| >= |b|
  const double s = a + b;
  return {s, b - (s - a)};
}

dd two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

dd add(dd x, dd y) {
  const dd s = two_sum(x.hi, y.hi);
  return fast_two_sum(s.hi, s.lo + (x.lo + y.lo));
}

dd mul(dd x, dd y) {
  const double p = x.hi * y.hi;
  const double e = std::fma(x.hi, y.hi, -p);  // the exact error of the product
  return fast_two_sum(p, e + (x.hi * y.lo + x.lo * y.hi));
}

dd div(dd x, double n) {
  const double q = x.hi / n;
  const double p = q * n;
  const double pe = std::fma(q, n, -p);
  return fast_two_sum(q, (((x.hi - p) - pe) + x.lo) / n);
}

// ln 2 to about 107 bits.
constexpr dd ln2{0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};

// exp(t) for 0 <= t < 1 by Horner's rule on 1 + t(1 + t/2(1 + t/3(...))); the 30th term is
// below 2^-107.
dd exp_dd(dd t) {
  dd y{1.0, 0.0};
  for (int n = 30; n >= 1; --n) y = add(dd{1.0, 0.0}, div(mul(y, t), n));
  return y;
}

// ln(1 + d) for |d| < 2^-25, to about 2^-80: d - d^2/2 + d^3/3 (the next term lies below 2^-102).
double log1p_small(double d) { return d - d * d * (0.5 - d / 3.0); }

// v.hi cut to its upper 26 significant bits (v.hi >= 1), and the logarithm of what the cut leaves
// out of v: v = cut·(1 + d), d = (v - cut)/cut, where v.hi - cut is exact (the bits cut away).
void cut_entry(dd v, double& cut, double& sigma) {
  const double split = v.hi * 0x1.0000002p27;  // Veltkamp: (2^27 + 1)·v.hi
  cut = split - (split - v.hi);
  sigma = log1p_small(((v.hi - cut) + v.lo) / cut);
}

exp2_fraction_table build() {
  exp2_fraction_table table{};
  dd power[256];
  for (int j = 0; j < 256; ++j) {
    const dd t = div(mul(ln2, dd{static_cast<double>(j), 0.0}), 256.0);
    power[j] = exp_dd(t);
    table.pair[j][0] = power[j].hi;
    table.pair[j][1] = power[j].lo;
  }
  for (int i = 0; i < 16; ++i) {
    cut_entry(power[16 * i], table.coarse[i], table.coarse_sigma[i]);
    cut_entry(power[i], table.fine[i], table.fine_sigma[i]);
  }
  return table;
}

}  // namespace

const exp2_fraction_table& exp2_fractions() {
  static const exp2_fraction_table table = build();
  return table;
}

}  // namespace soilcol
