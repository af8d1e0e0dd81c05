// The face and node loops of the column step and their exponential, written once for every
// vector width: V supplies the lane operations of one processor path (lane_loops_avx2.cpp,
// lane_loops_avx512.cpp).
//
// The exponential does not try to copy the platform's algorithm. It computes exp(x) as a double
// table_hi plus a small m, together within 2^-60 of the exact value, and takes the double that
// table_hi + m rounds to where table_hi + m moved a safe margin either way still rounds to it. The
// platform's exp is accurate to within 0.511 ulp, so wherever the exact value lies more than
// 0.511 - 0.5 ulp away from the midpoint between two doubles, it can only return the nearest
// double, and so do we. Lanes within the margin of a midpoint (about one lane in thirty) are
// handed to std::exp itself. A path is confirmed at start-up against std::exp before it is
// chosen (lane_choice.cpp).
//
// Algorithm: x = k·ln2/256 + r0 with |r0| <= ln2/512; exp(x) = 2^(k>>8) · 2^((k&255)/256) · e^r0.
// The path's table (V::table) gives the middle factor in one of two forms:
// - a double-double table_hi + table_lo (AVX2); then e^r0 = 1 + q, r = r0;
// - a double table_hi times e^sigma, sigma the logarithm of what table_hi leaves out
//   (|sigma| < 2^-25; AVX-512, where table_hi is a product of two entries that a double holds
//   exactly, and no low part needs carrying); then exp(x) = 2^(k>>8) · table_hi · e^r with
//   r = r0 + sigma, e^r = 1 + q.
// q = r + r^2/2 + ... + r^5/120. Error budget of table_hi + m (m = table_hi·q + the low part's
// terms), in [1, 2) before the scaling by 2^(k>>8), table_hi < 2, in spacings of [1, 2) (2^-52):
// r carries at most half an ulp of |r| < 2^-9.5, 2^-63, so 2^-10 in table_hi·r; q is rounded
// once, 2^-10 in table_hi·q; m is rounded once, by 2^-10 at most (|m| < 2^-8); the series is cut
// after r^5 (remainder below r^6/720 < 2^-66, 0.0001); the table's own error, sigma's sum with
// k·ln2/256's low part and the roundings inside the series hold ~2^-70, and so does table_lo·q's
// rounding (it must be kept: |table_lo| is below half an ulp of table_hi, and table_lo·q up to
// 0.0007). In all below 0.0031. Every lane's result is the nearest double or std::exp's own, so
// every path and width gives the same bits.
//
// Include this file only from a path's own file, after everything it includes, with
// SOILCOL_LANE_TARGET defined as that path's target attribute. Every function here is a
// template on V, whose type is local to that file, so no code compiled for one processor is
// shared with another.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "lanes/exp_table.hpp"
#include "model/face_flux.hpp"

namespace soilcol::lanes {

// Beyond this the result may leave the normal range, where scaling by 2^(k>>8) is not exact.
inline constexpr double exp_range = 700.0;
inline constexpr double to_table_index = 0x1.71547652b82fep+8;  // 256/ln2; only picks k
// The shifted sum t + 1.5·2^52 lies in [2^52, 2^53), where doubles are the integers: it rounds t
// to the nearest integer k, and its low bits are k (as two's complement, above a set bit 51).
inline constexpr double round_shift = 0x1.8p52;
// ln2/256 split so that k·ln2_256_hi is exact for |k| < 2^19 (34 significant bits), and
// x - k·ln2_256_hi is then exact as well (the two are within a factor 2 of each other).
inline constexpr double ln2_256_hi = 0x1.62e42fef80000p-9;
inline constexpr double ln2_256_lo = 0x1.1cf79abc9e3b4p-44;  // the rest, to 2^-97
inline constexpr std::int64_t top_twelve_bits = static_cast<std::int64_t>(0xfff0000000000000u);
// A lane is decided when table_hi + m, moved this far either way, still rounds to one double (see
// lane_exp): 2^-58 is 1/64 of the spacing of the doubles in [1, 2), where table_hi + m lies, and a
// multiple of the spacing of m's doubles (|m| < 2^-8), so the two moved sums are exact unless
// they cross a power of two.
inline constexpr double accepted_margin = 0x1p-58;

// The dividends whose quotients the lanes take without a divide (quotient): zero, or a magnitude
// in [2^-512, 2^512), whose bits less those of 2^-512 are below 2^62: a range of that span
// is told by one bit (V::uncertified).
inline constexpr std::int64_t least_certified_bits = 0x1ff0000000000000;  // 2^-512
inline constexpr std::int64_t certified_span_bits = std::int64_t{1} << 62;  // to 2^512

// Faces per pass of the face loop: a pass's arguments and exponentials (16 KB) stay in L1; a
// pass of 512 took some 3% off one of 256, in the fewer and longer loops over std::exp.
inline constexpr int faces_per_pass = 512;

// exp of every lane of N groups; `decided` marks the lanes whose result is known to be
// std::exp's. The groups go through each operation side by side: the exponential is a long chain
// of dependent operations, and side by side the chains of different groups overlap instead of
// each waiting for the one before it to leave the processor's window. Inlined into its loops,
// so that its constants are set up once per loop and its vectors stay in registers.
// `in_range`: the caller knows that every argument lies within exp_range or is not a number (a
// NaN is never decided), so the lanes need not be tested.
template <class V, int N, bool in_range = false>
[[gnu::always_inline]] SOILCOL_LANE_TARGET inline void lane_exp(
    const typename V::vec (&x)[N], typename V::vec (&y)[N], typename V::mask (&decided)[N],
    const typename V::exp_tables& t) {
  using vec = typename V::vec;
  using ivec = typename V::ivec;
  vec shifted[N], r[N], q[N], table_hi[N], table_part[N], low[N], res[N];
  for (int g = 0; g < N; ++g) {
    shifted[g] = V::fmadd(x[g], V::set(to_table_index), V::set(round_shift));
  }

  // 2^((k&255)/256) from the low eight bits of the shifted sum: a double table_hi and its
  // table_part, sigma or table_lo (V::table_gives_sigma).
  for (int g = 0; g < N; ++g) V::table(t, V::as_int(shifted[g]), table_hi[g], table_part[g]);

  // r = x - k·ln2/256 (+ sigma): x - k·ln2_256_hi is exact; the rest is rounded once, or, with
  // sigma, sigma - k·ln2_256_lo (below 2^-24) is rounded by 2^-78 at most, then the sum once.
  for (int g = 0; g < N; ++g) {
    const vec kf = V::sub(shifted[g], V::set(round_shift));
    const vec exact = V::fnmadd(kf, V::set(ln2_256_hi), x[g]);
    if constexpr (V::table_gives_sigma) {
      r[g] = V::add(exact, V::fnmadd(kf, V::set(ln2_256_lo), table_part[g]));
    } else {
      r[g] = V::fnmadd(kf, V::set(ln2_256_lo), exact);
    }
  }

  // q = e^r - 1 = r + r^2·((1/2 + r/6) + r^2·(1/24 + r/120)), rounded once at the end.
  for (int g = 0; g < N; ++g) {
    const vec r2 = V::mul(r[g], r[g]);
    const vec p = V::fmadd(r2, V::fmadd(r[g], V::set(1.0 / 120), V::set(1.0 / 24)),
                           V::fmadd(r[g], V::set(1.0 / 6), V::set(0.5)));
    q[g] = V::fmadd(r2, p, r[g]);
  }

  // table_hi + m, m = table_hi·q with sigma, or table_hi·q + (table_lo·q + table_lo), rounded once
  // (|m| < 2^-8, so by 2^-62 at most). The exact value E lies within 0.0031 spacings of
  // table_hi + m (the budget above). res and low are table_hi + m moved the margin up and down,
  // each rounded: m ± margin is exact but where it crosses a power of two, and there rounded by
  // 2^-62 (0.001) at most. Where both give one double, table_hi + m is at least 0.0156 - 0.001
  // spacings of [1, 2) (and more of the finer ones below 1) from any midpoint between two
  // doubles, and E at least 0.0146 - 0.0031 = 0.0115. That is more than the 0.011 by which
  // std::exp may stray beyond half a spacing, so both give that double.
  for (int g = 0; g < N; ++g) {
    vec m;
    if constexpr (V::table_gives_sigma) {
      m = V::mul(table_hi[g], q[g]);
    } else {
      m = V::fmadd(table_hi[g], q[g], V::fmadd(table_part[g], q[g], table_part[g]));
    }
    low[g] = V::add(table_hi[g], V::sub(m, V::set(accepted_margin)));
    res[g] = V::add(table_hi[g], V::add(m, V::set(accepted_margin)));
  }

  // res lies near [1, 2). Times 2^(k>>8): the shifted sum's bits shifted left by 44, with only
  // the top twelve kept, are (k>>8) in the exponent field (its high bits leave the word), and
  // added to res's bits they scale it exactly, since the result stays normal for |x| < 700
  // (not NaN).
  for (int g = 0; g < N; ++g) {
    if constexpr (in_range) {
      decided[g] = V::equal(low[g], res[g]);
    } else {
      decided[g] = V::equal_where(V::lt(V::abs(x[g]), V::set(exp_range)), low[g], res[g]);
    }
    const ivec scale = V::iand(V::shift_left(V::as_int(shifted[g]), 44), V::iset(top_twelve_bits));
    y[g] = V::as_double(V::iadd(V::as_int(res[g]), scale));
  }
}

// The lanes 0 .. n-1 of a mask (0 < n <= V::lanes).
template <class V>
constexpr unsigned first_lanes(int n) {
  return n >= V::lanes ? (1u << V::lanes) - 1 : (1u << n) - 1;
}

// y[at + b] = std::exp(x[at + b]) for each lane b set in `left`, or, without fall_back, not a
// number (for the tests of the lanes' own results).
template <class V, bool fall_back = true>
SOILCOL_LANE_TARGET inline void undecided_from_std_exp(const double* x, double* y, int at,
                                                       unsigned left) {
  for (; left != 0; left &= left - 1) {
    const int j = at + __builtin_ctz(left);
    y[j] = fall_back ? std::exp(x[j]) : std::numeric_limits<double>::quiet_NaN();
  }
}

// y[i] = std::exp(x[i]) for i in [0, n): the lanes left undecided taken from std::exp, or, without
// fall_back, left not a number (for the tests of the lanes' own results).
template <class V, bool fall_back = true>
SOILCOL_LANE_TARGET void exp_array(const double* x, double* y, int n) {
  const typename V::exp_tables t = V::exp_tables_of(exp2_fractions());
  for (int i = 0; i < n; i += V::lanes) {
    const int m = n - i;
    const typename V::vec arg[1] = {m >= V::lanes ? V::load(x + i) : V::load_first(x + i, m)};
    typename V::vec e[1];
    typename V::mask decided[1];
    lane_exp<V, 1>(arg, e, decided, t);
    if (m >= V::lanes) {
      V::store(y + i, e[0]);
    } else {
      V::store_first(y + i, m, e[0]);
    }
    undecided_from_std_exp<V, fall_back>(x, y, i, first_lanes<V>(m) & ~V::bits(decided[0]));
  }
}

// The constants of the face flux, one register each.
template <class V>
struct face_registers {
  typename V::vec neg_kv, a, d0, b, neg_a, neg_b, thmin, thmax, span, dz;
};

template <class V>
SOILCOL_LANE_TARGET face_registers<V> registers_of(const step_consts& c) {
  return {V::set(-c.kv),   V::set(c.a),     V::set(c.d0),    V::set(c.b),
          V::set(c.neg_a), V::set(c.neg_b), V::set(c.thmin), V::set(c.thmax),
          V::set(c.span),  V::set(c.dz)};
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

// A pass's arguments and exponentials of every face, and the list of its groups with lanes left
// undecided: each entry the group's first face shifted left by eight, or'ed with the mask of
// those lanes.
template <class V>
struct face_pass_data {
  static_assert(V::lanes <= 8 && faces_per_pass % (8 * V::lanes) == 0);
  static constexpr int groups = faces_per_pass / V::lanes;
  alignas(64) double xa[faces_per_pass];
  alignas(64) double xb[faces_per_pass];
  alignas(64) double exa[faces_per_pass];
  alignas(64) double exb[faces_per_pass];
  std::int32_t undecided_groups[groups];
};

// A pass's data placed half a page (in the addresses' low twelve bits) from the window's nodes.
// A load whose address matches an earlier store's in those bits waits for it as though they
// overlapped; a pass's arrays are a page each, and the loops go through them and the window's
// nodes and faces in step, so a placement that puts two of them within a few groups of each
// other slows every group (faces eight doubles from the nodes took 1.035x the time). The
// stepping keeps a window's faces a quarter of a page from its nodes.
template <class V>
struct placed_pass {
  static constexpr std::uintptr_t page = 4096;
  alignas(64) unsigned char room[sizeof(face_pass_data<V>) + page];
  face_pass_data<V>& near(const double* nodes) {
    const auto at = reinterpret_cast<std::uintptr_t>(room);
    const auto want = reinterpret_cast<std::uintptr_t>(nodes) + page / 2;
    const std::uintptr_t shift = (want - at) % page / 64 * 64;
    return *new (room + shift) face_pass_data<V>;
  }
};

// The nodes below and above the faces f .. f + V::lanes - 1, the last group of a pass masked to
// the n - f faces left. One function for both, so that every face is computed by the same
// instructions wherever a window ends: where two operands of an operation are NaNs, the sign of
// the result is the compiler's choice of operand order, which might differ between two copies.
// The upper nodes loaded, though eight bytes off a line: shifted in from the next group's lower
// ones (one load a group, a permute more) the window step took 1.03x as long (AMD EPYC, AVX-512).
template <class V>
struct face_nodes {
  typename V::vec lo, hi;
};

template <class V>
SOILCOL_LANE_TARGET face_nodes<V> load_faces(const double* below, int f, int n) {
  if (n - f >= V::lanes) return {V::load(below + f), V::load(below + f + 1)};
  return {V::load_first(below + f, n - f), V::load_first(below + f + 1, n - f)};
}

// rule_argument where both exponents are at least 0 and thmin < thmax: e·(s - 1) clamped to
// [-e, 0], with the same bits. At or below thmin, s <= 0 (each operation rounds monotonically),
// so e·(s - 1) <= -e; at or above thmax, s >= span/span = 1 and e·(s - 1) >= +0; between the
// bounds it lies in [-e, 0] already. V::max and V::min give their second operand where either
// is not a number or both are zeros, so a NaN passes through as in the rule, and so do -e and
// +0 where the product equals them.
template <class V>
SOILCOL_LANE_TARGET typename V::vec clamped_argument(typename V::vec e, typename V::vec neg_e,
                                                     typename V::vec sm1) {
  return V::min(V::set(0.0), V::max(neg_e, V::mul(e, sm1)));
}

// The exponential arguments of the faces f .. f + V::lanes - 1 (a whole group in the pass's
// arrays, zeros past n). `common`: the soil's exponents lie in [0, exp_range) and thmin < thmax.
// The quotient by span stays a divide: by its reciprocal, corrected, with the dividends' range
// tested once a pass (one operation a group), the step took the same time (AMD EPYC, AVX-512).
template <class V, bool shared_exp, bool common>
[[gnu::always_inline]] SOILCOL_LANE_TARGET inline void put_arguments(const face_registers<V>& c,
                                                                     const double* below, int f,
                                                                     int n,
                                                                     face_pass_data<V>& pass) {
  using vec = typename V::vec;
  using mask = typename V::mask;
  const face_nodes<V> v = load_faces<V>(below, f, n);
  const vec thm = face_mean<V>(v.lo, v.hi);
  const vec sm1 = V::sub(V::div(V::sub(thm, c.thmin), c.span), V::set(1.0));
  if constexpr (common) {
    V::store_aligned(pass.xa + f, clamped_argument<V>(c.a, c.neg_a, sm1));
    if constexpr (!shared_exp) {
      V::store_aligned(pass.xb + f, clamped_argument<V>(c.b, c.neg_b, sm1));
    }
  } else {
    const mask saturated = V::ge(thm, c.thmax);
    const mask at_min = V::le(thm, c.thmin);
    V::store_aligned(pass.xa + f, rule_argument<V>(c.a, c.neg_a, sm1, at_min, saturated));
    if constexpr (!shared_exp) {
      V::store_aligned(pass.xb + f, rule_argument<V>(c.b, c.neg_b, sm1, at_min, saturated));
    }
  }
}

// The lane exponentials of the arguments x[0 .. n) into y, n_groups groups side by side from f
// on, each group with lanes left undecided (none beyond n) entered in the list at `listed`. The
// entry is written whatever the group's lanes and kept only if it has some: a few integer
// operations beside the exponentials, where a listing loop of its own over every group's mask
// took 1.03x (AVX-512) to 1.06x (AVX2) as long, and a compressed list of lanes made here 1.02x.
// within_n: every group lies below n, so no lane needs masking (1.02x without).
template <class V, bool in_range, int n_groups, bool within_n>
[[gnu::always_inline]] SOILCOL_LANE_TARGET inline void put_exps(const typename V::exp_tables& t,
                                                                const double* x, double* y,
                                                                std::int32_t* list, int& listed,
                                                                int f, int n) {
  typename V::vec arg[n_groups], ex[n_groups];
  typename V::mask lanes[n_groups];
  for (int g = 0; g < n_groups; ++g) arg[g] = V::load_aligned(x + f + g * V::lanes);
  lane_exp<V, n_groups, in_range>(arg, ex, lanes, t);
  for (int g = 0; g < n_groups; ++g) {
    const int at = f + g * V::lanes;
    V::store_aligned(y + at, ex[g]);
    const unsigned left = ~V::bits(lanes[g]) & first_lanes<V>(within_n ? V::lanes : n - at);
    list[listed] = static_cast<std::int32_t>(static_cast<unsigned>(at) << 8 | left);
    listed += left != 0;
  }
}

// exp of x[0 .. n) into y: the lanes side by side, then std::exp's own for the lanes left
// undecided, in a loop of their own where the calls overlap. Most listed groups have one such
// lane, so the loop over a group's lanes is mostly left after its first turn.
template <class V, bool in_range, int n_groups>
SOILCOL_LANE_TARGET void pass_exps(const typename V::exp_tables& t, const double* x, double* y,
                                   int n, face_pass_data<V>& pass) {
  int f = 0;
  int listed = 0;
  for (; n - f >= n_groups * V::lanes; f += n_groups * V::lanes) {
    put_exps<V, in_range, n_groups, true>(t, x, y, pass.undecided_groups, listed, f, n);
  }
  for (; f < n; f += V::lanes) {
    put_exps<V, in_range, 1, false>(t, x, y, pass.undecided_groups, listed, f, n);
  }
  for (int i = 0; i < listed; ++i) {
    const std::int32_t entry = pass.undecided_groups[i];
    undecided_from_std_exp<V>(x, y, entry >> 8, static_cast<unsigned>(entry) & 0xff);
  }
}

// The fluxes of the faces f .. f + V::lanes - 1 from their exponentials.
template <class V>
[[gnu::always_inline]] SOILCOL_LANE_TARGET inline void put_fluxes(const face_registers<V>& c,
                                                                  const double* below, double* q,
                                                                  const double* exa,
                                                                  const double* exb, int f,
                                                                  int n) {
  using vec = typename V::vec;
  const face_nodes<V> v = load_faces<V>(below, f, n);
  // A saturated face's argument is 0, whose lane exponential is exactly 1 (k = 0, r = 0, the
  // table's 1 + 0), and kv·1 is kv: the products stand for the rule's selection. -(x) - kk is
  // (-kk) - x to the last bit, and -kk is (-kv)·ex (only a NaN may come out with the other sign,
  // which nothing shows): one operation fewer.
  const vec neg_kk = V::mul(c.neg_kv, V::load_aligned(exa + f));
  const vec dd = V::mul(c.d0, V::load_aligned(exb + f));
  const vec flux = V::sub(neg_kk, V::div(V::mul(dd, V::sub(v.hi, v.lo)), c.dz));
  if (n - f >= V::lanes) {
    V::store(q + f, flux);
  } else {
    V::store_first(q + f, n - f, flux);
  }
}

// face_flux of face_flux.hpp for up to faces_per_pass faces, in three loops, each of short
// chains of dependent operations (so that the processor overlaps many groups): every face's
// exponential arguments, their exponentials (n_groups groups side by side), the fluxes. On an
// AMD EPYC one loop doing all three took 1.1x (AVX-512) to 1.3x (AVX2) as long, and the
// arguments made in the exponentials' loop 1.02x to 1.05x, though the loads and stores between
// the loops go.
// shared_exp is step_consts::shared_exp, made a template argument so that the loops test it not
// once a lane.
template <class V, bool shared_exp, bool common, int n_groups>
SOILCOL_LANE_TARGET void face_pass(const face_registers<V>& c, const typename V::exp_tables& t,
                                   const double* below, double* q, int n,
                                   face_pass_data<V>& pass) {
  for (int f = 0; f < n; f += V::lanes) put_arguments<V, shared_exp, common>(c, below, f, n, pass);
  // Every argument of a common soil lies in [-e, 0] or is not a number.
  pass_exps<V, common, n_groups>(t, pass.xa, pass.exa, n, pass);
  if constexpr (!shared_exp) pass_exps<V, common, n_groups>(t, pass.xb, pass.exb, n, pass);
  const double* exb = shared_exp ? pass.exa : pass.exb;
  for (int f = 0; f < n; f += V::lanes) put_fluxes<V>(c, below, q, pass.exa, exb, f, n);
}

// Most soils: both exponents in [0, exp_range) and thmin < thmax. The others take the rule's
// selections and a range test on every lane.
inline bool common_soil(const step_consts& c) {
  return c.a >= 0 && c.a < exp_range && c.b >= 0 && c.b < exp_range && c.thmin < c.thmax;
}

// Every face goes through the same lane arithmetic, the last partial group with masked loads
// and stores, so that a face is computed by the same operations wherever a window ends.
template <class V>
SOILCOL_LANE_TARGET void face_loop(const step_consts& c, const double* below, double* q, int n) {
  const face_registers<V> r = registers_of<V>(c);
  const typename V::exp_tables t = V::exp_tables_of(exp2_fractions());
  face_pass_data<V> pass;
  const bool common = common_soil(c);
  for (int base = 0; base < n; base += faces_per_pass) {
    const int count = n - base < faces_per_pass ? n - base : faces_per_pass;
    if (c.shared_exp && common) {
      face_pass<V, true, true, V::exp_groups>(r, t, below + base, q + base, count, pass);
    } else if (c.shared_exp) {
      face_pass<V, true, false, V::exp_groups>(r, t, below + base, q + base, count, pass);
    } else if (common) {
      face_pass<V, false, true, V::exp_groups>(r, t, below + base, q + base, count, pass);
    } else {
      face_pass<V, false, false, V::exp_groups>(r, t, below + base, q + base, count, pass);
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

// x/y to the last bit without a divide where the run's divisor allows it (y·ry within 2^-54 of
// 1, step_consts::dz_quotients_exact) and every lane's dividend is zero or of a magnitude in
// [2^-512, 2^512) (no lane V::uncertified); quotient_by_reciprocal_exact in face_flux.hpp gives
// the reasons. A group with any other dividend (tiny, huge, infinite, not a number) is divided.
template <class V, bool exact>
[[gnu::always_inline]] SOILCOL_LANE_TARGET inline typename V::vec quotient(typename V::vec x,
                                                                           typename V::vec y,
                                                                           typename V::vec ry) {
  if constexpr (exact) {
    const typename V::vec q0 = V::mul(x, ry);
    const typename V::vec q = V::fnmadd(V::fmsub(q0, y, x), ry, q0);
    if (V::bits(V::uncertified(x)) == 0) [[likely]] return q;
  }
  return V::div(x, y);
}

// q[i] = x[i]/c.dz for i in [0, n) as the window step takes its fluxes' quotients (for the tests
// of the certification).
template <class V>
SOILCOL_LANE_TARGET void dz_quotients(const step_consts& c, const double* x, double* q, int n) {
  const typename V::vec dz = V::set(c.dz), ry = V::set(c.dz_reciprocal);
  for (int i = 0; i < n; i += V::lanes) {
    const int m = n - i;
    const typename V::vec v = m >= V::lanes ? V::load(x + i) : V::load_first(x + i, m);
    const typename V::vec r = c.dz_quotients_exact ? quotient<V, true>(v, dz, ry)
                                                   : quotient<V, false>(v, dz, ry);
    if (m >= V::lanes) {
      V::store(q + i, r);
    } else {
      V::store_first(q + i, m, r);
    }
  }
}

// The face and node registers of a window step.
template <class V>
struct step_registers {
  face_registers<V> face;
  typename V::vec dt, dz_reciprocal;
};

// The fluxes of a pass's faces and, from them, its nodes below[f] for every face f, each node
// from the two fluxes on either side of it. prev carries the fluxes of the group below from one
// group, and one pass, to the next. A node is written only after both of its faces and every face
// that reads it: below[f .. f + V::lanes) is read by the faces of its own group alone.
// Measured against this on an AMD EPYC (AVX-512, kernel_bench and the step alone): the node's
// quotient without a divide 1.08x the step time, each node stepped one or two groups after its
// fluxes 1.02x to 1.03x, two or three groups side by side with one test of their quotients within
// 1% either way; the fluxes below read back from q instead of shifted in, 2.2x (the load spans two
// stores and waits for both).
template <class V, bool exact>
[[gnu::always_inline]] SOILCOL_LANE_TARGET inline void put_fluxes_and_nodes(
    const step_registers<V>& c, double* below, double* q, const double* exa, const double* exb,
    int f, int n, typename V::vec& prev) {
  using vec = typename V::vec;
  const face_nodes<V> v = load_faces<V>(below, f, n);
  // As put_fluxes: -(kv)·ex is -kk, and -(x) - kk is (-kk) - x to the last bit.
  const vec neg_kk = V::mul(c.face.neg_kv, V::load_aligned(exa + f));
  const vec dd = V::mul(c.face.d0, V::load_aligned(exb + f));
  const vec flux = V::sub(neg_kk, quotient<V, exact>(V::mul(dd, V::sub(v.hi, v.lo)), c.face.dz,
                                                    c.dz_reciprocal));
  const vec node = V::sub(v.lo, V::div(V::mul(V::sub(flux, V::shift_in(prev, flux)), c.dt),
                                       c.face.dz));
  prev = flux;
  if (n - f >= V::lanes) {
    V::store(q + f, flux);
    V::store(below + f, node);
  } else {
    V::store_first(q + f, n - f, flux);
    V::store_first(below + f, n - f, node);
  }
}

// face_pass, with the nodes stepped in the fluxes' loop.
template <class V, bool shared_exp, bool common, int n_groups, bool exact>
SOILCOL_LANE_TARGET void step_pass(const step_registers<V>& registers,
                                   const typename V::exp_tables& t, double* below, double* q,
                                   int n, face_pass_data<V>& pass, typename V::vec& prev) {
  // A copy of its own: the loops' stores of doubles might reach the caller's, whose every
  // register would then be loaded again in every group.
  const step_registers<V> c = registers;
  for (int f = 0; f < n; f += V::lanes) {
    put_arguments<V, shared_exp, common>(c.face, below, f, n, pass);
  }
  pass_exps<V, common, n_groups>(t, pass.xa, pass.exa, n, pass);
  if constexpr (!shared_exp) pass_exps<V, common, n_groups>(t, pass.xb, pass.exb, n, pass);
  const double* exb = shared_exp ? pass.exa : pass.exb;
  for (int f = 0; f < n; f += V::lanes) {
    put_fluxes_and_nodes<V, exact>(c, below, q, pass.exa, exb, f, n, prev);
  }
}

template <class V, bool shared_exp, bool common, bool exact>
SOILCOL_LANE_TARGET void step_passes(const step_registers<V>& r,
                                     const typename V::exp_tables& t, double* below, double* q,
                                     int n) {
  placed_pass<V> room;
  face_pass_data<V>& pass = room.near(below);
  typename V::vec prev = V::set(0.0);
  for (int base = 0; base < n; base += faces_per_pass) {
    const int count = n - base < faces_per_pass ? n - base : faces_per_pass;
    step_pass<V, shared_exp, common, V::exp_groups, exact>(r, t, below + base, q + base, count,
                                                           pass, prev);
  }
}

// The passes of the soil's kind.
template <class V, bool exact>
SOILCOL_LANE_TARGET void step_soil(const step_consts& c, const step_registers<V>& r,
                                   const typename V::exp_tables& t, double* below, double* q,
                                   int n) {
  const bool common = common_soil(c);
  if (c.shared_exp && common) {
    step_passes<V, true, true, exact>(r, t, below, q, n);
  } else if (c.shared_exp) {
    step_passes<V, true, false, exact>(r, t, below, q, n);
  } else if (common) {
    step_passes<V, false, true, exact>(r, t, below, q, n);
  } else {
    step_passes<V, false, false, exact>(r, t, below, q, n);
  }
}

// window_step_fn of column_window.hpp: the faces as face_loop, the nodes below[1 .. n) in the
// same loop as the fluxes, and below[n] after it where q[n] is given.
template <class V>
SOILCOL_LANE_TARGET void window_step(const step_consts& c, double* below, double* q, int faces,
                                     int nodes) {
  const step_registers<V> r{registers_of<V>(c), V::set(c.dt), V::set(c.dz_reciprocal)};
  const typename V::exp_tables t = V::exp_tables_of(exp2_fractions());
  // The loop steps below[0] with the others; it is the node under the window, kept as it was.
  const double under = below[0];
  if (c.dz_quotients_exact) {
    step_soil<V, true>(c, r, t, below, q, faces);
  } else {
    step_soil<V, false>(c, r, t, below, q, faces);
  }
  below[0] = under;
  if (nodes == faces) node_loop<V>(c, below + faces, q + faces - 1, 1);
}

}  // namespace soilcol::lanes
