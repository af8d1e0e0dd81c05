// The face and node loops of the column step and their exponential, written once for every
// vector width: V supplies the lane operations of one processor path (lane_loops_avx2.cpp,
// lane_loops_avx512.cpp).
//
// The exponential does not try to copy the platform's algorithm. It computes exp(x) to about
// 2^-62 relative (far more than a double holds), rounds that to the nearest double and keeps
// the rounding remainder. The platform's exp is accurate to within 0.511 ulp, so wherever the
// exact value lies more than 0.511 - 0.5 ulp (plus our own error) away from the midpoint
// between two doubles, it can only return the nearest double, and so do we. Lanes closer to a
// midpoint than a safe margin (about one lane in twenty) are handed to std::exp itself. A path
// is confirmed at start-up against std::exp before it is chosen (lane_choice.cpp).
//
// Algorithm: x = k·ln2/256 + r with |r| <= ln2/512; exp(x) = 2^(k>>8) · 2^((k&255)/256) · e^r,
// the middle factor from a double-double table, e^r = 1 + r + r^2/2 + ... + r^5/120.
// Error budget, relative to the result: r carries at most half an ulp of |r| < 2^-9, i.e.
// 2^-63; the series is cut after r^5 (remainder below r^6/720 < 2^-66); the table holds
// ~2^-106; the few roundings of the small terms add below 2^-70. In all below 2^-62.7, which
// is less than 0.0013 ulp of any double. Every lane makes the same operations whatever the
// width, so every path gives the same bits.
//
// Include this file only from a path's own file, after everything it includes, with
// SOILCOL_LANE_TARGET defined as that path's target attribute. Every function here is a
// template on V, whose type is local to that file, so no code compiled for one processor is
// shared with another.
#pragma once

#include <cmath>
#include <cstdint>

#include "lanes/exp_table.hpp"
#include "model/face_flux.hpp"

namespace soilcol::lanes {

// Beyond this the result may leave the normal range, where scaling by 2^(k>>8) is not exact.
inline constexpr double exp_range = 700.0;
inline constexpr double to_table_index = 0x1.71547652b82fep+8;  // 256/ln2; only picks k
// The shifted sum t + 1.5·2^52 lies in [2^52, 2^53), where doubles are the integers: it rounds t
// to the nearest integer k, and its low bits are k.
inline constexpr double round_shift = 0x1.8p52;
// ln2/256 split so that k·ln2_256_hi is exact for |k| < 2^19 (34 significant bits), and
// x - k·ln2_256_hi is then exact as well (the two are within a factor 2 of each other).
inline constexpr double ln2_256_hi = 0x1.62e42fef80000p-9;
inline constexpr double ln2_256_lo = 0x1.1cf79abc9e3b4p-44;  // the rest, to 2^-97
// Accept the rounded value when the remainder stays below this share of an ulp: the exact value
// is then at least 0.025 - 0.0013 ulp away from a midpoint, more than the 0.011 ulp by which the
// platform's exp may stray beyond half an ulp.
inline constexpr double accepted_ulps = 0.475;

// Faces per pass of the face loop: the arguments and exponentials of a pass stay in L1.
inline constexpr int faces_per_pass = 256;
// Groups of lanes whose exponentials go side by side (see exp_or_undecided): four took a fifth
// off the time of a face with four lanes; eight added little more.
inline constexpr int groups_side_by_side = 4;

// exp of every lane of N groups; `undecided` marks the lanes whose result is not known to be
// std::exp's. The groups go through each operation side by side: the exponential is a long chain
// of dependent operations, and side by side the chains of different groups overlap instead of
// each waiting for the one before it to leave the processor's window. Inlined into its loops,
// so that its constants are set up once per loop and its vectors stay in registers.
template <class V, int N>
[[gnu::always_inline]] SOILCOL_LANE_TARGET inline void exp_or_undecided(
    const typename V::vec (&x)[N], typename V::vec (&y)[N], typename V::mask (&undecided)[N],
    const exp2_fraction_table& t) {
  using vec = typename V::vec;
  using ivec = typename V::ivec;
  using mask = typename V::mask;
  mask in_range[N];
  vec kf[N], r[N], series[N], th[N], tl[N], res[N], rest[N];
  ivec k[N], j[N];
  for (int g = 0; g < N; ++g) in_range[g] = V::lt(V::abs(x[g]), V::set(exp_range));  // not NaN

  for (int g = 0; g < N; ++g) {
    const vec shifted = V::fmadd(x[g], V::set(to_table_index), V::set(round_shift));
    kf[g] = V::sub(shifted, V::set(round_shift));
    k[g] = V::isub(V::as_int(shifted), V::as_int(V::set(round_shift)));
    j[g] = V::iand(k[g], 255);
  }

  // r = x - k·ln2/256: the first part exact, the second rounded once.
  for (int g = 0; g < N; ++g) {
    r[g] = V::fnmadd(kf[g], V::set(ln2_256_lo), V::fnmadd(kf[g], V::set(ln2_256_hi), x[g]));
  }

  // e^r - 1 - r = r^2·((1/2 + r/6) + r^2·(1/24 + r/120)), below 2^-18 in size.
  for (int g = 0; g < N; ++g) {
    const vec r2 = V::mul(r[g], r[g]);
    const vec p = V::fmadd(r2, V::fmadd(r[g], V::set(1.0 / 120), V::set(1.0 / 24)),
                           V::fmadd(r[g], V::set(1.0 / 6), V::set(0.5)));
    series[g] = V::mul(r2, p);
  }

  for (int g = 0; g < N; ++g) V::table(t, j[g], th[g], tl[g]);

  // (th + tl)·(1 + r + series) = th + th·r + [th·series + tl·(1 + r)], the big part exact:
  // th·r as an exact product pair, th + th·r as an exact sum pair (|th| > |th·r|). Then the
  // nearest double to sh + tail, and exactly what rounding left over (|sh| > |tail|).
  for (int g = 0; g < N; ++g) {
    const vec ah = V::mul(th[g], r[g]);
    const vec al = V::fmsub(th[g], r[g], ah);
    const vec sh = V::add(th[g], ah);
    const vec sl = V::sub(ah, V::sub(sh, th[g]));
    const vec small = V::add(al, V::fmadd(th[g], series[g], V::fmadd(tl[g], r[g], tl[g])));
    const vec tail = V::add(sl, small);
    res[g] = V::add(sh, tail);
    rest[g] = V::sub(tail, V::sub(res[g], sh));
  }

  // An ulp of res is 2^-52 of the power of two below it. Just below a power of two the doubles
  // are twice as dense, so a result at a power of two is left undecided (it is rare; a saturated
  // face, whose argument 0 gives 1, does not use its exponential and is never handed over).
  // Then times 2^(k>>8): (k - j)·2^44 added to the bits adds (k>>8) to the exponent; exact,
  // since the result stays normal for |x| < 700.
  for (int g = 0; g < N; ++g) {
    const ivec bits = V::as_int(res[g]);
    const vec power_below = V::as_double(V::iand(bits, 0x7ff0000000000000));
    const vec limit = V::mul(power_below, V::set(accepted_ulps * 0x1p-52));
    const mask power_of_two = V::is_zero(V::iand(bits, 0x000fffffffffffff));
    const mask decided = V::both(in_range[g], V::lt(V::abs(rest[g]), limit));
    undecided[g] = V::either(V::neither(decided), power_of_two);
    y[g] = V::as_double(V::iadd(bits, V::shift_to_exponent(V::isub(k[g], j[g]))));
  }
}

// The exponentials of one pass: computed V::lanes lanes at a time, the undecided lanes listed
// without a branch and then taken from std::exp in one tight loop, where its calls overlap.
template <class V>
struct exp_pass {
  alignas(64) double x[faces_per_pass];
  alignas(64) double y[faces_per_pass];
  std::int32_t undecided[faces_per_pass + V::list_slack];
};

// Puts the lanes' arguments at f; returns the new count of undecided lanes. (The count is kept
// by the caller, in a register: the vector store of the list may alias any member.) Inlined into
// its loops, where the compiler would otherwise leave a call per group of lanes.
// N groups of lanes at f, f + V::lanes, ..., each with its valid lanes.
template <class V, int N>
[[gnu::always_inline]] SOILCOL_LANE_TARGET inline int put(exp_pass<V>& pass, int f,
                                                          const typename V::vec (&arg)[N],
                                                          const unsigned (&valid_lanes)[N],
                                                          int count, const exp2_fraction_table& t) {
  typename V::vec y[N];
  typename V::mask undecided_lanes[N];
  exp_or_undecided<V, N>(arg, y, undecided_lanes, t);
  for (int g = 0; g < N; ++g) {
    const int at = f + g * V::lanes;
    V::store_aligned(pass.x + at, arg[g]);
    V::store_aligned(pass.y + at, y[g]);
    const unsigned lanes = V::bits(undecided_lanes[g]) & valid_lanes[g];
    count += V::list_lanes(lanes, at, pass.undecided + count);
  }
  return count;
}

template <class V>
SOILCOL_LANE_TARGET void settle(exp_pass<V>& pass, int count) {
  for (int i = 0; i < count; ++i) pass.y[pass.undecided[i]] = std::exp(pass.x[pass.undecided[i]]);
}

// The lanes 0 .. n-1 of a mask (0 < n <= V::lanes).
template <class V>
constexpr unsigned first_lanes(int n) {
  return n >= V::lanes ? (1u << V::lanes) - 1 : (1u << n) - 1;
}

// The constants of the face flux, one register each.
template <class V>
struct face_registers {
  typename V::vec kv, a, d0, b, neg_a, neg_b, thmin, thmax, span, dz;
  bool shared_exp;
};

template <class V>
SOILCOL_LANE_TARGET face_registers<V> registers_of(const step_consts& c) {
  return {V::set(c.kv),    V::set(c.a),     V::set(c.d0),    V::set(c.b),
          V::set(c.neg_a), V::set(c.neg_b), V::set(c.thmin), V::set(c.thmax),
          V::set(c.span),  V::set(c.dz),    c.shared_exp};
}

// rule_argument of face_flux.hpp on every lane: the selections in the same order.
template <class V>
SOILCOL_LANE_TARGET typename V::vec rule_argument(typename V::vec e, typename V::vec neg_e,
                                                  typename V::vec sm1, typename V::mask at_min,
                                                  typename V::mask saturated) {
  const typename V::vec below = V::select(at_min, V::mul(e, sm1), neg_e);
  return V::select(saturated, below, V::set(0.0));
}

// (lo + hi)·0.5 is (lo + hi)/2 to the last bit: halving is exact or, for the tiniest values,
// the same single rounding.
template <class V>
SOILCOL_LANE_TARGET typename V::vec face_mean(typename V::vec lo, typename V::vec hi) {
  return V::mul(V::add(lo, hi), V::set(0.5));
}

// The two nodes of the faces f .., the last group of a pass masked to the n - f faces left.
template <class V>
struct face_nodes {
  typename V::vec lo, hi;
};

template <class V>
SOILCOL_LANE_TARGET face_nodes<V> load_faces(const double* below, int f, int n) {
  if (n - f >= V::lanes) return {V::load(below + f), V::load(below + f + 1)};
  return {V::load_first(below + f, n - f), V::load_first(below + f + 1, n - f)};
}

// The exponential arguments of n_groups groups of faces from f on (the last of them may be
// partial), with their exponentials, put into the passes.
template <class V, bool shared_exp, int n_groups>
[[gnu::always_inline]] SOILCOL_LANE_TARGET inline void put_faces(
    const face_registers<V>& c, const exp2_fraction_table& t, const double* below, int f, int n,
    exp_pass<V>& ea, exp_pass<V>& eb, int& count_a, int& count_b) {
  using vec = typename V::vec;
  vec arg_a[n_groups], arg_b[n_groups];
  unsigned valid[n_groups];
  for (int g = 0; g < n_groups; ++g) {
    const int at = f + g * V::lanes;
    const face_nodes<V> v = load_faces<V>(below, at, n);
    const vec thm = face_mean<V>(v.lo, v.hi);
    const typename V::mask saturated = V::ge(thm, c.thmax);
    const typename V::mask at_min = V::le(thm, c.thmin);
    const vec s = V::div(V::sub(thm, c.thmin), c.span);
    const vec sm1 = V::sub(s, V::set(1.0));
    // Saturated faces do not use their exponential; no need to settle it.
    valid[g] = first_lanes<V>(n - at) & ~V::bits(saturated);
    arg_a[g] = rule_argument<V>(c.a, c.neg_a, sm1, at_min, saturated);
    if constexpr (!shared_exp) arg_b[g] = rule_argument<V>(c.b, c.neg_b, sm1, at_min, saturated);
  }
  count_a = put<V, n_groups>(ea, f, arg_a, valid, count_a, t);
  if constexpr (!shared_exp) count_b = put<V, n_groups>(eb, f, arg_b, valid, count_b, t);
}

// face_flux of face_flux.hpp for up to faces_per_pass faces, in three passes: the exponential
// arguments and their values (groups_side_by_side groups of lanes at a time), the
// undecided exponentials, the fluxes. shared_exp is step_consts::shared_exp, made a template
// argument so that the loops test it not once a lane.
template <class V, bool shared_exp>
SOILCOL_LANE_TARGET void face_pass(const face_registers<V>& c, const exp2_fraction_table& t,
                                   const double* below, double* q, int n, exp_pass<V>& ea,
                                   exp_pass<V>& eb) {
  using vec = typename V::vec;
  int count_a = 0;
  int count_b = 0;
  int f = 0;
  for (; n - f >= groups_side_by_side * V::lanes; f += groups_side_by_side * V::lanes) {
    put_faces<V, shared_exp, groups_side_by_side>(c, t, below, f, n, ea, eb, count_a, count_b);
  }
  for (; f < n; f += V::lanes) {
    put_faces<V, shared_exp, 1>(c, t, below, f, n, ea, eb, count_a, count_b);
  }
  settle<V>(ea, count_a);
  settle<V>(eb, count_b);
  const double* exb_values = shared_exp ? ea.y : eb.y;
  for (int f = 0; f < n; f += V::lanes) {
    const face_nodes<V> v = load_faces<V>(below, f, n);
    const typename V::mask saturated = V::ge(face_mean<V>(v.lo, v.hi), c.thmax);
    const vec exa = V::load_aligned(ea.y + f);
    const vec exb = V::load_aligned(exb_values + f);
    const vec kk = V::select(saturated, V::mul(c.kv, exa), c.kv);
    const vec dd = V::select(saturated, V::mul(c.d0, exb), c.d0);
    const vec diffusive = V::div(V::mul(dd, V::sub(v.hi, v.lo)), c.dz);
    const vec flux = V::sub(V::neg(diffusive), kk);
    if (n - f >= V::lanes) {
      V::store(q + f, flux);
    } else {
      V::store_first(q + f, n - f, flux);
    }
  }
}

// y[i] = std::exp(x[i]) for i in [0, n).
template <class V>
SOILCOL_LANE_TARGET void exp_array(const double* x, double* y, int n) {
  const exp2_fraction_table& t = exp2_fractions();
  exp_pass<V> pass;
  for (int base = 0; base < n; base += faces_per_pass) {
    const int count = n - base < faces_per_pass ? n - base : faces_per_pass;
    int undecided = 0;
    for (int i = 0; i < count; i += V::lanes) {
      const typename V::vec arg[1] = {count - i >= V::lanes
                                          ? V::load(x + base + i)
                                          : V::load_first(x + base + i, count - i)};
      const unsigned valid[1] = {first_lanes<V>(count - i)};
      undecided = put<V, 1>(pass, i, arg, valid, undecided, t);
    }
    settle<V>(pass, undecided);
    for (int i = 0; i < count; ++i) y[base + i] = pass.y[i];
  }
}

// Every face goes through the same lane arithmetic, the last partial group with masked loads
// and stores, so that a face is computed by the same operations wherever a window ends.
template <class V>
SOILCOL_LANE_TARGET void face_loop(const step_consts& c, const double* below, double* q, int n) {
  const face_registers<V> r = registers_of<V>(c);
  const exp2_fraction_table& t = exp2_fractions();
  exp_pass<V> ea, eb;
  for (int base = 0; base < n; base += faces_per_pass) {
    const int count = n - base < faces_per_pass ? n - base : faces_per_pass;
    if (r.shared_exp) {
      face_pass<V, true>(r, t, below + base, q + base, count, ea, eb);
    } else {
      face_pass<V, false>(r, t, below + base, q + base, count, ea, eb);
    }
  }
}

// u - (q1 - q0)·dt/dz, as the balance of a node is written.
template <class V>
SOILCOL_LANE_TARGET typename V::vec balance(typename V::vec u, typename V::vec q0,
                                            typename V::vec q1, typename V::vec dt,
                                            typename V::vec dz) {
  return V::sub(u, V::div(V::mul(V::sub(q1, q0), dt), dz));
}

template <class V>
SOILCOL_LANE_TARGET void node_loop(const step_consts& c, double* u, const double* q, int n) {
  const typename V::vec dt = V::set(c.dt);
  const typename V::vec dz = V::set(c.dz);
  int i = 0;
  for (; i + V::lanes <= n; i += V::lanes) {
    V::store(u + i, balance<V>(V::load(u + i), V::load(q + i), V::load(q + i + 1), dt, dz));
  }
  if (i < n) {
    const int m = n - i;
    V::store_first(u + i, m,
                   balance<V>(V::load_first(u + i, m), V::load_first(q + i, m),
                              V::load_first(q + i + 1, m), dt, dz));
  }
}

}  // namespace soilcol::lanes
