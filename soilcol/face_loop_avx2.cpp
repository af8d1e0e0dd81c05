// Four-lane face and node loops (AVX2, FMA) and the exponential they use.
//
// The exponential does not try to copy the platform's algorithm. It computes exp(x) to about
// 2^-62 relative (far more than a double holds), rounds that to the nearest double and keeps
// the rounding remainder. The platform's exp is accurate to within 0.511 ulp, so wherever the
// exact value lies more than 0.511 - 0.5 ulp (plus our own error) away from the midpoint
// between two doubles, it can only return the nearest double, and so do we. Lanes closer to a
// midpoint than a safe margin (about one lane in twenty) are handed to std::exp itself. The
// choice of this loop is confirmed at start-up against std::exp (face_loop_choice.cpp).
//
// Algorithm: x = k·ln2/256 + r with |r| <= ln2/512; exp(x) = 2^(k>>8) · 2^((k&255)/256) · e^r,
// the middle factor from a double-double table, e^r = 1 + r + r^2/2 + ... + r^5/120.
// Error budget, relative to the result: r carries at most half an ulp of |r| < 2^-9, i.e.
// 2^-63; the series is cut after r^5 (remainder below r^6/720 < 2^-66); the table holds
// ~2^-106; the few roundings of the small terms add below 2^-70. In all below 2^-62.7, which
// is less than 0.0013 ulp of any double.
#include "face_loop_avx2.hpp"

#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "exp_table.hpp"

// Only this file's functions may use AVX2; the rest of the program runs on any x86-64.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

namespace soilcol {

namespace {

// Beyond this the result may leave the normal range, where scaling by 2^(k>>8) is not exact.
constexpr double exp_range = 700.0;
constexpr double to_table_index = 0x1.71547652b82fep+8;  // 256/ln2; only picks k, need not be exact
// The shifted sum t + 1.5·2^52 lies in [2^52, 2^53), where doubles are the integers: it rounds t
// to the nearest integer k, and its low bits are k.
constexpr double round_shift = 0x1.8p52;
// ln2/256 split so that k·ln2_256_hi is exact for |k| < 2^19 (34 significant bits), and
// x - k·ln2_256_hi is then exact as well (the two are within a factor 2 of each other).
constexpr double ln2_256_hi = 0x1.62e42fef80000p-9;
constexpr double ln2_256_lo = 0x1.1cf79abc9e3b4p-44;  // the rest, to 2^-97
// Accept the rounded value when the remainder stays below this share of an ulp: the exact value
// is then at least 0.025 - 0.0013 ulp away from a midpoint, more than the 0.011 ulp by which the
// platform's exp may stray beyond half an ulp.
constexpr double accepted_ulps = 0.475;

inline __m256d set(double v) { return _mm256_set1_pd(v); }

inline __m256d abs4(__m256d v) { return _mm256_andnot_pd(set(-0.0), v); }

// exp of four lanes; `undecided` marks the lanes whose result is not known to be std::exp's.
inline __m256d exp4_or_undecided(__m256d x, __m256d& undecided, const exp2_fraction_table& t) {
  const __m256d in_range = _mm256_cmp_pd(abs4(x), set(exp_range), _CMP_LT_OQ);  // not for NaN

  const __m256d shifted = _mm256_fmadd_pd(x, set(to_table_index), set(round_shift));
  const __m256d kf = _mm256_sub_pd(shifted, set(round_shift));
  const __m256i k = _mm256_sub_epi64(_mm256_castpd_si256(shifted),
                                     _mm256_castpd_si256(set(round_shift)));
  const __m256i j = _mm256_and_si256(k, _mm256_set1_epi64x(255));

  // r = x - k·ln2/256: the first part exact, the second rounded once.
  const __m256d r1 = _mm256_fnmadd_pd(kf, set(ln2_256_hi), x);
  const __m256d r = _mm256_fnmadd_pd(kf, set(ln2_256_lo), r1);

  // e^r - 1 - r = r^2·((1/2 + r/6) + r^2·(1/24 + r/120)), below 2^-18 in size.
  const __m256d r2 = _mm256_mul_pd(r, r);
  const __m256d p = _mm256_fmadd_pd(r2, _mm256_fmadd_pd(r, set(1.0 / 120), set(1.0 / 24)),
                                    _mm256_fmadd_pd(r, set(1.0 / 6), set(0.5)));
  const __m256d series = _mm256_mul_pd(r2, p);

  // The table entries of the four lanes (gathers are slower than four loads on some cores).
  alignas(32) std::int64_t lane_j[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lane_j), j);
  const __m256d e02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(t.pair[lane_j[0]])),
                                           _mm_load_pd(t.pair[lane_j[2]]), 1);
  const __m256d e13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(t.pair[lane_j[1]])),
                                           _mm_load_pd(t.pair[lane_j[3]]), 1);
  const __m256d th = _mm256_unpacklo_pd(e02, e13);
  const __m256d tl = _mm256_unpackhi_pd(e02, e13);

  // (th + tl)·(1 + r + series) = th + th·r + [th·series + tl·(1 + r)], the big part exact:
  // th·r as an exact product pair, th + th·r as an exact sum pair (|th| > |th·r|).
  const __m256d ah = _mm256_mul_pd(th, r);
  const __m256d al = _mm256_fmsub_pd(th, r, ah);
  const __m256d sh = _mm256_add_pd(th, ah);
  const __m256d sl = _mm256_sub_pd(ah, _mm256_sub_pd(sh, th));
  const __m256d small = _mm256_add_pd(al, _mm256_fmadd_pd(th, series, _mm256_fmadd_pd(tl, r, tl)));
  const __m256d tail = _mm256_add_pd(sl, small);
  // The nearest double to sh + tail, and exactly what rounding left over (|sh| > |tail|).
  const __m256d res = _mm256_add_pd(sh, tail);
  const __m256d rest = _mm256_sub_pd(tail, _mm256_sub_pd(res, sh));

  // An ulp of res is 2^-52 of the power of two below it. Just below a power of two the doubles
  // are twice as dense, so a result at a power of two is left undecided (it is rare; a saturated
  // face, whose argument 0 gives 1, does not use its exponential and is never handed over).
  const __m256i bits = _mm256_castpd_si256(res);
  const __m256i exponent = _mm256_and_si256(bits, _mm256_set1_epi64x(0x7ff0000000000000));
  const __m256i mantissa = _mm256_and_si256(bits, _mm256_set1_epi64x(0x000fffffffffffff));
  const __m256d limit = _mm256_mul_pd(_mm256_castsi256_pd(exponent), set(accepted_ulps * 0x1p-52));
  const __m256d power_of_two =
      _mm256_castsi256_pd(_mm256_cmpeq_epi64(mantissa, _mm256_setzero_si256()));
  const __m256d decided = _mm256_and_pd(in_range, _mm256_cmp_pd(abs4(rest), limit, _CMP_LT_OQ));
  undecided = _mm256_or_pd(_mm256_xor_pd(decided, _mm256_castsi256_pd(_mm256_set1_epi64x(-1))),
                           power_of_two);

  // Times 2^(k>>8): (k - j)·2^44 added to the bits adds (k>>8) to the exponent; exact, since
  // the result stays normal for |x| < 700.
  const __m256i scale = _mm256_slli_epi64(_mm256_sub_epi64(k, j), 44);
  return _mm256_castsi256_pd(_mm256_add_epi64(bits, scale));
}

// The constants of the face flux, one register each.
struct face_registers {
  __m256d kv, a, d0, b, neg_a, neg_b, thmin, thmax, span, dz;
  bool shared_exp;
  explicit face_registers(const step_consts& c)
      : kv(set(c.kv)), a(set(c.a)), d0(set(c.d0)), b(set(c.b)), neg_a(set(c.neg_a)),
        neg_b(set(c.neg_b)), thmin(set(c.thmin)), thmax(set(c.thmax)), span(set(c.span)),
        dz(set(c.dz)), shared_exp(c.shared_exp) {}
};

// Faces per pass of the face loop: the arguments and exponentials of a pass stay in L1.
constexpr int faces_per_pass = 256;

// The lanes set in a 4-bit mask, packed to the front: lane_lists[mask].
alignas(64) constexpr std::int32_t lane_lists[16][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0},
    {1, 2, 0, 0}, {0, 1, 2, 0}, {3, 0, 0, 0}, {0, 3, 0, 0}, {1, 3, 0, 0}, {0, 1, 3, 0},
    {2, 3, 0, 0}, {0, 2, 3, 0}, {1, 2, 3, 0}, {0, 1, 2, 3}};

// The exponentials of one pass: computed four lanes at a time, the undecided lanes listed
// without a branch and then taken from std::exp in one tight loop, where its calls overlap.
struct exp_pass {
  alignas(32) double x[faces_per_pass];
  alignas(32) double y[faces_per_pass];
  std::int32_t undecided[faces_per_pass + 4];

  // Puts the four arguments at f; returns the new count of undecided lanes. (The count is kept
  // by the caller, in a register: the vector store of the list may alias any member.)
  int put(int f, __m256d arg, int valid_lanes, int count, const exp2_fraction_table& t) {
    __m256d undecided_lanes;
    _mm256_store_pd(x + f, arg);
    _mm256_store_pd(y + f, exp4_or_undecided(arg, undecided_lanes, t));
    const int mask = _mm256_movemask_pd(undecided_lanes) & valid_lanes;
    const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(lane_lists[mask]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(undecided + count),
                     _mm_add_epi32(lanes, _mm_set1_epi32(f)));
    return count + __builtin_popcount(static_cast<unsigned>(mask));
  }

  void settle(int count) {
    for (int i = 0; i < count; ++i) y[undecided[i]] = std::exp(x[undecided[i]]);
  }
};

// The lanes 0 .. n-1 of four (0 < n <= 4).
inline __m256i first_lanes(int n) {
  return _mm256_cmpgt_epi64(_mm256_set1_epi64x(n), _mm256_setr_epi64x(0, 1, 2, 3));
}

// rule_argument of face_flux.hpp on four lanes: the selections in the same order.
inline __m256d rule_argument4(__m256d e, __m256d neg_e, __m256d sm1, __m256d at_min,
                              __m256d saturated) {
  const __m256d below = _mm256_blendv_pd(_mm256_mul_pd(e, sm1), neg_e, at_min);
  return _mm256_blendv_pd(below, _mm256_setzero_pd(), saturated);
}

// (lo + hi)·0.5 is (lo + hi)/2 to the last bit: halving is exact or, for the tiniest values,
// the same single rounding.
inline __m256d face_mean(__m256d lo, __m256d hi) {
  return _mm256_mul_pd(_mm256_add_pd(lo, hi), set(0.5));
}

// Loads the two nodes of four faces, the last group of a pass masked to its n < 4 faces.
struct face_nodes {
  __m256d lo, hi;
};

inline face_nodes load_faces(const double* below, int f, int n) {
  if (n - f >= 4) return {_mm256_loadu_pd(below + f), _mm256_loadu_pd(below + f + 1)};
  const __m256i m = first_lanes(n - f);
  return {_mm256_maskload_pd(below + f, m), _mm256_maskload_pd(below + f + 1, m)};
}

// face_flux of face_flux.hpp for up to faces_per_pass faces, in three passes: the exponential
// arguments and their values, the undecided exponentials, the fluxes.
void face_pass(const face_registers& c, const exp2_fraction_table& t, const double* below,
               double* q, int n, exp_pass& ea, exp_pass& eb) {
  int count_a = 0;
  int count_b = 0;
  for (int f = 0; f < n; f += 4) {
    const face_nodes v = load_faces(below, f, n);
    const __m256d thm = face_mean(v.lo, v.hi);
    const __m256d saturated = _mm256_cmp_pd(thm, c.thmax, _CMP_GE_OQ);
    const __m256d at_min = _mm256_cmp_pd(thm, c.thmin, _CMP_LE_OQ);
    const __m256d s = _mm256_div_pd(_mm256_sub_pd(thm, c.thmin), c.span);
    const __m256d sm1 = _mm256_sub_pd(s, set(1.0));
    // Saturated faces do not use their exponential; no need to settle it.
    const int valid =
        (n - f >= 4 ? 15 : (1 << (n - f)) - 1) & ~_mm256_movemask_pd(saturated);
    count_a = ea.put(f, rule_argument4(c.a, c.neg_a, sm1, at_min, saturated), valid, count_a, t);
    if (!c.shared_exp) {
      count_b = eb.put(f, rule_argument4(c.b, c.neg_b, sm1, at_min, saturated), valid, count_b, t);
    }
  }
  ea.settle(count_a);
  eb.settle(count_b);
  const double* exb_values = c.shared_exp ? ea.y : eb.y;
  for (int f = 0; f < n; f += 4) {
    const face_nodes v = load_faces(below, f, n);
    const __m256d saturated = _mm256_cmp_pd(face_mean(v.lo, v.hi), c.thmax, _CMP_GE_OQ);
    const __m256d exa = _mm256_load_pd(ea.y + f);
    const __m256d exb = _mm256_load_pd(exb_values + f);
    const __m256d kk = _mm256_blendv_pd(_mm256_mul_pd(c.kv, exa), c.kv, saturated);
    const __m256d dd = _mm256_blendv_pd(_mm256_mul_pd(c.d0, exb), c.d0, saturated);
    const __m256d diffusive = _mm256_div_pd(_mm256_mul_pd(dd, _mm256_sub_pd(v.hi, v.lo)), c.dz);
    const __m256d flux = _mm256_sub_pd(_mm256_xor_pd(diffusive, set(-0.0)), kk);
    if (n - f >= 4) {
      _mm256_storeu_pd(q + f, flux);
    } else {
      _mm256_maskstore_pd(q + f, first_lanes(n - f), flux);
    }
  }
}

}  // namespace

bool avx2_fma_supported() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

void exp4_array(const double* x, double* y, int n) {
  const exp2_fraction_table& t = exp2_fractions();
  exp_pass pass;
  for (int base = 0; base < n; base += faces_per_pass) {
    const int count = n - base < faces_per_pass ? n - base : faces_per_pass;
    int undecided = 0;
    for (int i = 0; i < count; i += 4) {
      if (count - i >= 4) {
        undecided = pass.put(i, _mm256_loadu_pd(x + base + i), 15, undecided, t);
      } else {
        const int lanes = count - i;
        undecided = pass.put(i, _mm256_maskload_pd(x + base + i, first_lanes(lanes)),
                             (1 << lanes) - 1, undecided, t);
      }
    }
    pass.settle(undecided);
    for (int i = 0; i < count; ++i) y[base + i] = pass.y[i];
  }
}

// Every face goes through the same lane arithmetic, the last partial vector with masked loads
// and stores, so that a face is computed by the same operations wherever a window ends.
void avx2_face_loop(const step_consts& c, const double* below, double* q, int n) {
  const face_registers r(c);
  const exp2_fraction_table& t = exp2_fractions();
  exp_pass ea, eb;
  for (int base = 0; base < n; base += faces_per_pass) {
    const int count = n - base < faces_per_pass ? n - base : faces_per_pass;
    face_pass(r, t, below + base, q + base, count, ea, eb);
  }
}

void avx2_node_loop(const step_consts& c, double* u, const double* q, int n) {
  const __m256d dt = set(c.dt);
  const __m256d dz = set(c.dz);
  auto balance = [&](__m256d old, __m256d q0, __m256d q1) {
    return _mm256_sub_pd(old, _mm256_div_pd(_mm256_mul_pd(_mm256_sub_pd(q1, q0), dt), dz));
  };
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    _mm256_storeu_pd(u + i, balance(_mm256_loadu_pd(u + i), _mm256_loadu_pd(q + i),
                                    _mm256_loadu_pd(q + i + 1)));
  }
  if (i < n) {
    const __m256i m = first_lanes(n - i);
    _mm256_maskstore_pd(u + i, m,
                        balance(_mm256_maskload_pd(u + i, m), _mm256_maskload_pd(q + i, m),
                                _mm256_maskload_pd(q + i + 1, m)));
  }
}

}  // namespace soilcol

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
