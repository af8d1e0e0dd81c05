// The column loops four lanes at a time, for x86-64 processors with AVX2 and FMA: the lane
// operations that the loops of lane_loops.hpp are written in.
#include "lanes/lane_loops_avx2.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "lanes/exp_table.hpp"
#include "model/face_flux.hpp"

#define SOILCOL_LANE_TARGET __attribute__((target("avx2,fma")))
#include "lanes/lane_loops.hpp"

namespace soilcol {

namespace {

struct avx2_lanes {
  static constexpr int lanes = 4;
  // Groups of lanes whose exponentials go side by side (lane_loops.hpp): on an AMD EPYC
  // (kernel_bench, interleaved), three took 2% less than one, two or four; eight were slower.
  static constexpr int exp_groups = 3;
  using vec = __m256d;
  using ivec = __m256i;
  using mask = __m256d;  // all ones in a lane that is set

  SOILCOL_LANE_TARGET static vec set(double v) { return _mm256_set1_pd(v); }
  SOILCOL_LANE_TARGET static vec add(vec a, vec b) { return _mm256_add_pd(a, b); }
  SOILCOL_LANE_TARGET static vec sub(vec a, vec b) { return _mm256_sub_pd(a, b); }
  SOILCOL_LANE_TARGET static vec mul(vec a, vec b) { return _mm256_mul_pd(a, b); }
  SOILCOL_LANE_TARGET static vec div(vec a, vec b) { return _mm256_div_pd(a, b); }
  // The larger and the smaller of a and b, b where either is not a number or both are zeros.
  SOILCOL_LANE_TARGET static vec max(vec a, vec b) { return _mm256_max_pd(a, b); }
  SOILCOL_LANE_TARGET static vec min(vec a, vec b) { return _mm256_min_pd(a, b); }
  // a·b + c, c - a·b and a·b - c, each rounded once.
  SOILCOL_LANE_TARGET static vec fmadd(vec a, vec b, vec c) { return _mm256_fmadd_pd(a, b, c); }
  SOILCOL_LANE_TARGET static vec fnmadd(vec a, vec b, vec c) { return _mm256_fnmadd_pd(a, b, c); }
  SOILCOL_LANE_TARGET static vec fmsub(vec a, vec b, vec c) { return _mm256_fmsub_pd(a, b, c); }
  SOILCOL_LANE_TARGET static vec abs(vec v) { return _mm256_andnot_pd(set(-0.0), v); }

  // Ordered comparisons: false where either side is not a number.
  SOILCOL_LANE_TARGET static mask lt(vec a, vec b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  SOILCOL_LANE_TARGET static mask equal(vec a, vec b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  SOILCOL_LANE_TARGET static mask le(vec a, vec b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
  SOILCOL_LANE_TARGET static mask ge(vec a, vec b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
  SOILCOL_LANE_TARGET static unsigned bits(mask m) {
    return static_cast<unsigned>(_mm256_movemask_pd(m));
  }
  // The lanes of v that are neither zero nor of a magnitude in the certified range
  // (lane_loops.hpp), in the sign bits: the bits shifted left by one, without the sign, less
  // those of the range's least doubled, are negative wherever the magnitude lies below the range
  // or beyond it, and zero's are set apart. Four operations where comparisons at both ends took
  // six (kernel_bench on an AMD EPYC, one core: 0.96x the step time with one exponential a face,
  // 0.98x with two).
  SOILCOL_LANE_TARGET static mask uncertified(vec v) {
    const __m256i twice = _mm256_slli_epi64(as_int(v), 1);
    const __m256i outside = _mm256_sub_epi64(twice, iset(2 * lanes::least_certified_bits));
    return _mm256_castsi256_pd(
        _mm256_andnot_si256(_mm256_cmpeq_epi64(twice, _mm256_setzero_si256()), outside));
  }
  // The last lane of below and the first three of v: a group's neighbours one lane down.
  SOILCOL_LANE_TARGET static vec shift_in(vec below, vec v) {
    return _mm256_shuffle_pd(_mm256_permute2f128_pd(below, v, 0x21), v, 0b0101);
  }
  // if_set where m is set, if_clear elsewhere.
  SOILCOL_LANE_TARGET static vec select(mask m, vec if_clear, vec if_set) {
    return _mm256_blendv_pd(if_clear, if_set, m);
  }

  SOILCOL_LANE_TARGET static ivec as_int(vec v) { return _mm256_castpd_si256(v); }
  SOILCOL_LANE_TARGET static vec as_double(ivec v) { return _mm256_castsi256_pd(v); }
  SOILCOL_LANE_TARGET static ivec iadd(ivec a, ivec b) { return _mm256_add_epi64(a, b); }
  SOILCOL_LANE_TARGET static ivec iand(ivec a, ivec b) { return _mm256_and_si256(a, b); }
  SOILCOL_LANE_TARGET static ivec iset(std::int64_t v) { return _mm256_set1_epi64x(v); }
  SOILCOL_LANE_TARGET static ivec shift_left(ivec v, int n) { return _mm256_slli_epi64(v, n); }
  // m and a == b.
  SOILCOL_LANE_TARGET static mask equal_where(mask m, vec a, vec b) {
    return _mm256_and_pd(m, _mm256_cmp_pd(a, b, _CMP_EQ_OQ));
  }

  SOILCOL_LANE_TARGET static vec load(const double* p) { return _mm256_loadu_pd(p); }
  SOILCOL_LANE_TARGET static void store(double* p, vec v) { _mm256_storeu_pd(p, v); }
  SOILCOL_LANE_TARGET static vec load_aligned(const double* p) { return _mm256_load_pd(p); }
  SOILCOL_LANE_TARGET static void store_aligned(double* p, vec v) { _mm256_store_pd(p, v); }
  SOILCOL_LANE_TARGET static __m256i first(int n) {
    return _mm256_cmpgt_epi64(_mm256_set1_epi64x(n), _mm256_setr_epi64x(0, 1, 2, 3));
  }
  // The first n lanes (0 < n < 4); the others are neither read nor written.
  SOILCOL_LANE_TARGET static vec load_first(const double* p, int n) {
    return _mm256_maskload_pd(p, first(n));
  }
  SOILCOL_LANE_TARGET static void store_first(double* p, int n, vec v) {
    _mm256_maskstore_pd(p, first(n), v);
  }

  // The table of 256 pairs, read in memory: table_hi and table_lo (lane_loops.hpp).
  static constexpr bool table_gives_sigma = false;
  using exp_tables = const exp2_fraction_table*;
  static exp_tables exp_tables_of(const exp2_fraction_table& t) { return &t; }
  // The entries of the low eight bits of `index`: four 16-byte loads (gathers are slower than
  // loads on some cores), then the halves sorted out.
  SOILCOL_LANE_TARGET static void table(exp_tables t, ivec index, vec& hi, vec& lo) {
    alignas(32) std::int64_t j[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(j), iand(index, iset(255)));
    const __m256d e02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(t->pair[j[0]])),
                                             _mm_load_pd(t->pair[j[2]]), 1);
    const __m256d e13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(t->pair[j[1]])),
                                             _mm_load_pd(t->pair[j[3]]), 1);
    hi = _mm256_unpacklo_pd(e02, e13);
    lo = _mm256_unpackhi_pd(e02, e13);
  }
};

}  // namespace

bool avx2_fma_supported() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

void exp4_array(const double* x, double* y, int n) { lanes::exp_array<avx2_lanes>(x, y, n); }

void exp4_decided(const double* x, double* y, int n) {
  lanes::exp_array<avx2_lanes, false>(x, y, n);
}

void avx2_face_loop(const step_consts& c, const double* below, double* q, int n) {
  lanes::face_loop<avx2_lanes>(c, below, q, n);
}

void avx2_node_loop(const step_consts& c, double* u, const double* q, int n) {
  lanes::node_loop<avx2_lanes>(c, u, q, n);
}

void avx2_window_step(const step_consts& c, double* below, double* q, int faces, int nodes) {
  lanes::window_step<avx2_lanes>(c, below, q, faces, nodes);
}

void dz4_quotients(const step_consts& c, const double* x, double* q, int n) {
  lanes::dz_quotients<avx2_lanes>(c, x, q, n);
}

}  // namespace soilcol

#endif  // __x86_64__
