// The column loops eight lanes at a time, for x86-64 processors with AVX-512F: the lane
// operations that the loops of lane_loops.hpp are written in. Only AVX-512F instructions
// are used (the logic on doubles goes through the integer forms, which need no AVX-512DQ). A few
// operations are written in their zero-masking form with every lane kept: the same result, and
// their plain forms warn of an undefined pass-through value in some compilers' headers.
#include "lanes/lane_loops_avx512.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "lanes/exp_table.hpp"
#include "model/face_flux.hpp"

#define SOILCOL_LANE_TARGET __attribute__((target("avx512f,avx2,fma")))
#include "lanes/lane_loops.hpp"

namespace soilcol {

namespace {

struct avx512_lanes {
  static constexpr int lanes = 8;
  static constexpr int list_slack = 16;  // list_lanes always stores sixteen entries
  using vec = __m512d;
  using ivec = __m512i;
  using mask = __mmask8;  // one bit per lane
  static constexpr mask all = 0xff;

  SOILCOL_LANE_TARGET static vec set(double v) { return _mm512_set1_pd(v); }
  SOILCOL_LANE_TARGET static vec add(vec a, vec b) { return _mm512_add_pd(a, b); }
  SOILCOL_LANE_TARGET static vec sub(vec a, vec b) { return _mm512_sub_pd(a, b); }
  SOILCOL_LANE_TARGET static vec mul(vec a, vec b) { return _mm512_mul_pd(a, b); }
  SOILCOL_LANE_TARGET static vec div(vec a, vec b) { return _mm512_div_pd(a, b); }
  // a·b + c, c - a·b and a·b - c, each rounded once.
  SOILCOL_LANE_TARGET static vec fmadd(vec a, vec b, vec c) { return _mm512_fmadd_pd(a, b, c); }
  SOILCOL_LANE_TARGET static vec fnmadd(vec a, vec b, vec c) { return _mm512_fnmadd_pd(a, b, c); }
  SOILCOL_LANE_TARGET static vec fmsub(vec a, vec b, vec c) { return _mm512_fmsub_pd(a, b, c); }
  SOILCOL_LANE_TARGET static vec abs(vec v) {
    return as_double(_mm512_maskz_andnot_epi64(all, as_int(set(-0.0)), as_int(v)));
  }
  SOILCOL_LANE_TARGET static vec neg(vec v) {
    return as_double(_mm512_xor_si512(as_int(v), as_int(set(-0.0))));
  }

  // Ordered comparisons: false where either side is not a number.
  SOILCOL_LANE_TARGET static mask lt(vec a, vec b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  SOILCOL_LANE_TARGET static mask le(vec a, vec b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
  SOILCOL_LANE_TARGET static mask ge(vec a, vec b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
  SOILCOL_LANE_TARGET static mask both(mask a, mask b) { return static_cast<mask>(a & b); }
  SOILCOL_LANE_TARGET static mask either(mask a, mask b) { return static_cast<mask>(a | b); }
  SOILCOL_LANE_TARGET static mask neither(mask a) { return static_cast<mask>(~a); }
  SOILCOL_LANE_TARGET static unsigned bits(mask m) { return m; }
  // if_set where m is set, if_clear elsewhere.
  SOILCOL_LANE_TARGET static vec select(mask m, vec if_clear, vec if_set) {
    return _mm512_mask_blend_pd(m, if_clear, if_set);
  }

  SOILCOL_LANE_TARGET static ivec as_int(vec v) { return _mm512_castpd_si512(v); }
  SOILCOL_LANE_TARGET static vec as_double(ivec v) { return _mm512_castsi512_pd(v); }
  SOILCOL_LANE_TARGET static ivec iadd(ivec a, ivec b) { return _mm512_add_epi64(a, b); }
  SOILCOL_LANE_TARGET static ivec isub(ivec a, ivec b) { return _mm512_sub_epi64(a, b); }
  SOILCOL_LANE_TARGET static ivec iand(ivec a, std::int64_t b) {
    return _mm512_and_si512(a, _mm512_set1_epi64(b));
  }
  SOILCOL_LANE_TARGET static ivec shift_to_exponent(ivec v) { return _mm512_maskz_slli_epi64(all, v, 44); }
  SOILCOL_LANE_TARGET static mask is_zero(ivec v) {
    return _mm512_cmpeq_epi64_mask(v, _mm512_setzero_si512());
  }

  SOILCOL_LANE_TARGET static vec load(const double* p) { return _mm512_loadu_pd(p); }
  SOILCOL_LANE_TARGET static void store(double* p, vec v) { _mm512_storeu_pd(p, v); }
  SOILCOL_LANE_TARGET static vec load_aligned(const double* p) { return _mm512_load_pd(p); }
  SOILCOL_LANE_TARGET static void store_aligned(double* p, vec v) { _mm512_store_pd(p, v); }
  // The first n lanes (0 < n < 8); the others are neither read nor written.
  SOILCOL_LANE_TARGET static vec load_first(const double* p, int n) {
    return _mm512_maskz_loadu_pd(static_cast<mask>((1u << n) - 1), p);
  }
  SOILCOL_LANE_TARGET static void store_first(double* p, int n, vec v) {
    _mm512_mask_storeu_pd(p, static_cast<mask>((1u << n) - 1), v);
  }

  // The table entries of the lanes: eight 16-byte loads (gathers are slower than loads on some
  // cores), then the halves sorted out. The unpacks work within 16-byte lanes, so the even and
  // odd lanes' pairs interleave to {hi0, hi1, ..., hi7} and {lo0, ..., lo7}.
  SOILCOL_LANE_TARGET static __m512d pairs(const exp2_fraction_table& t,
                                           const std::int64_t* j) {
    const __m256d low = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(t.pair[j[0]])),
                                             _mm_load_pd(t.pair[j[2]]), 1);
    const __m256d high = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(t.pair[j[4]])),
                                              _mm_load_pd(t.pair[j[6]]), 1);
    return _mm512_maskz_insertf64x4(all, _mm512_castpd256_pd512(low), high, 1);
  }
  SOILCOL_LANE_TARGET static void table(const exp2_fraction_table& t, ivec j, vec& hi, vec& lo) {
    alignas(64) std::int64_t lane_j[8];
    _mm512_store_si512(lane_j, j);
    const __m512d even = pairs(t, lane_j);
    const __m512d odd = pairs(t, lane_j + 1);
    hi = _mm512_maskz_unpacklo_pd(all, even, odd);
    lo = _mm512_maskz_unpackhi_pd(all, even, odd);
  }

  // Writes f + l for every lane l set in m to out, in lane order; returns how many. The
  // compression is made in a register and stored whole: a compressing store to memory is slow
  // on some cores.
  SOILCOL_LANE_TARGET static int list_lanes(unsigned m, int f, std::int32_t* out) {
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512i packed =
        _mm512_maskz_compress_epi32(static_cast<__mmask16>(m), _mm512_add_epi32(lane, _mm512_set1_epi32(f)));
    _mm512_storeu_si512(out, packed);
    return __builtin_popcount(m);
  }
};

}  // namespace

bool avx512f_supported() { return __builtin_cpu_supports("avx512f"); }

void exp8_array(const double* x, double* y, int n) { lanes::exp_array<avx512_lanes>(x, y, n); }

void avx512_face_loop(const step_consts& c, const double* below, double* q, int n) {
  lanes::face_loop<avx512_lanes>(c, below, q, n);
}

void avx512_node_loop(const step_consts& c, double* u, const double* q, int n) {
  lanes::node_loop<avx512_lanes>(c, u, q, n);
}

}  // namespace soilcol

#endif  // __x86_64__
