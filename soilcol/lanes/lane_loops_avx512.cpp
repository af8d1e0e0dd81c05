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
  // Groups of lanes whose exponentials go side by side (lane_loops.hpp): on an AMD EPYC
  // with AVX-512, one group a loop took a third longer than four; with two exponentials a face
  // three took 3% less than four or five and 2% less than two, the same with one (kernel_bench).
  // With the table's sigmas four came within 1% of three either way, five took 1.05x.
  static constexpr int exp_groups = 3;
  using vec = __m512d;
  using ivec = __m512i;
  using mask = __mmask8;  // one bit per lane
  static constexpr mask all = 0xff;

  SOILCOL_LANE_TARGET static vec set(double v) { return _mm512_set1_pd(v); }
  SOILCOL_LANE_TARGET static vec add(vec a, vec b) { return _mm512_add_pd(a, b); }
  SOILCOL_LANE_TARGET static vec sub(vec a, vec b) { return _mm512_sub_pd(a, b); }
  SOILCOL_LANE_TARGET static vec mul(vec a, vec b) { return _mm512_mul_pd(a, b); }
  SOILCOL_LANE_TARGET static vec div(vec a, vec b) { return _mm512_div_pd(a, b); }
  // The larger and the smaller of a and b, b where either is not a number or both are zeros.
  SOILCOL_LANE_TARGET static vec max(vec a, vec b) { return _mm512_maskz_max_pd(all, a, b); }
  SOILCOL_LANE_TARGET static vec min(vec a, vec b) { return _mm512_maskz_min_pd(all, a, b); }
  // a·b + c, c - a·b and a·b - c, each rounded once.
  SOILCOL_LANE_TARGET static vec fmadd(vec a, vec b, vec c) { return _mm512_fmadd_pd(a, b, c); }
  SOILCOL_LANE_TARGET static vec fnmadd(vec a, vec b, vec c) { return _mm512_fnmadd_pd(a, b, c); }
  SOILCOL_LANE_TARGET static vec fmsub(vec a, vec b, vec c) { return _mm512_fmsub_pd(a, b, c); }
  SOILCOL_LANE_TARGET static vec abs(vec v) {
    return as_double(_mm512_maskz_andnot_epi64(all, as_int(set(-0.0)), as_int(v)));
  }

  // Ordered comparisons: false where either side is not a number.
  SOILCOL_LANE_TARGET static mask lt(vec a, vec b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  SOILCOL_LANE_TARGET static mask equal(vec a, vec b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
  SOILCOL_LANE_TARGET static mask le(vec a, vec b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
  SOILCOL_LANE_TARGET static mask ge(vec a, vec b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
  SOILCOL_LANE_TARGET static unsigned bits(mask m) { return m; }
  // The lanes of v that are neither zero nor of a magnitude in the certified range
  // (lane_loops.hpp): bit 62 of the bits less those of the range's least is set, sign or not,
  // wherever the magnitude lies below the range or beyond it. Three operations where a
  // comparison at either end took four (kernel_bench on an AMD EPYC, one core: 0.99x to 1.00x
  // the step time; the same operations take AVX2 to 0.96x).
  SOILCOL_LANE_TARGET static mask uncertified(vec v) {
    const mask nonzero = _mm512_test_epi64_mask(as_int(v), iset(0x7fffffffffffffff));
    return _mm512_mask_test_epi64_mask(
        nonzero, _mm512_sub_epi64(as_int(v), iset(lanes::least_certified_bits)),
        iset(lanes::certified_span_bits));
  }
  // The last lane of below and the first seven of v: a group's neighbours one lane down.
  SOILCOL_LANE_TARGET static vec shift_in(vec below, vec v) {
    return as_double(_mm512_maskz_alignr_epi64(all, as_int(v), as_int(below), 7));
  }
  // if_set where m is set, if_clear elsewhere.
  SOILCOL_LANE_TARGET static vec select(mask m, vec if_clear, vec if_set) {
    return _mm512_mask_blend_pd(m, if_clear, if_set);
  }

  SOILCOL_LANE_TARGET static ivec as_int(vec v) { return _mm512_castpd_si512(v); }
  SOILCOL_LANE_TARGET static vec as_double(ivec v) { return _mm512_castsi512_pd(v); }
  SOILCOL_LANE_TARGET static ivec iadd(ivec a, ivec b) { return _mm512_add_epi64(a, b); }
  SOILCOL_LANE_TARGET static ivec iand(ivec a, ivec b) { return _mm512_maskz_and_epi64(all, a, b); }
  SOILCOL_LANE_TARGET static ivec iset(std::int64_t v) { return _mm512_set1_epi64(v); }
  SOILCOL_LANE_TARGET static ivec shift_left(ivec v, unsigned n) {
    return _mm512_maskz_slli_epi64(all, v, n);
  }
  SOILCOL_LANE_TARGET static ivec shift_right(ivec v, unsigned n) {
    return _mm512_maskz_srli_epi64(all, v, n);
  }
  // m and a == b, in one comparison.
  SOILCOL_LANE_TARGET static mask equal_where(mask m, vec a, vec b) {
    return _mm512_mask_cmp_pd_mask(m, a, b, _CMP_EQ_OQ);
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

  // The two tables of sixteen entries and their sigmas (exp_table.hpp) in eight registers: a
  // lane's entries are picked by a two-register permute, which reads the low four bits of the
  // lane's index.
  struct exp_tables {
    vec coarse[2], coarse_sigma[2], fine[2], fine_sigma[2];
  };
  static constexpr bool table_gives_sigma = true;
  SOILCOL_LANE_TARGET static exp_tables exp_tables_of(const exp2_fraction_table& t) {
    return {{load_aligned(t.coarse), load_aligned(t.coarse + 8)},
            {load_aligned(t.coarse_sigma), load_aligned(t.coarse_sigma + 8)},
            {load_aligned(t.fine), load_aligned(t.fine + 8)},
            {load_aligned(t.fine_sigma), load_aligned(t.fine_sigma + 8)}};
  }
  SOILCOL_LANE_TARGET static vec pick(const vec (&half)[2], ivec index) {
    return _mm512_permutex2var_pd(half[0], index, half[1]);
  }
  // 2^(j/256) = hi·e^sigma for j the low eight bits of `index`: hi the product of the coarse
  // entry j>>4 and the fine entry j&15, exact (26 significant bits each), sigma the sum of their
  // sigmas (rounded by 2^-79 at most). One multiply where a product pair of two double-double
  // entries took four operations on the multiplying pipes, and the exponential two more to carry
  // its low part: the window step took 0.96x to 0.97x the time with one exponential a face, 0.94x
  // to 0.96x with two (kernel_bench, AMD EPYC, two interleaved series).
  SOILCOL_LANE_TARGET static void table(const exp_tables& t, ivec index, vec& hi, vec& sigma) {
    const ivec coarse = shift_right(index, 4);
    hi = mul(pick(t.coarse, coarse), pick(t.fine, index));
    sigma = add(pick(t.coarse_sigma, coarse), pick(t.fine_sigma, index));
  }
};

}  // namespace

bool avx512f_supported() { return __builtin_cpu_supports("avx512f"); }

void exp8_array(const double* x, double* y, int n) { lanes::exp_array<avx512_lanes>(x, y, n); }

void exp8_decided(const double* x, double* y, int n) {
  lanes::exp_array<avx512_lanes, false>(x, y, n);
}

void avx512_face_loop(const step_consts& c, const double* below, double* q, int n) {
  lanes::face_loop<avx512_lanes>(c, below, q, n);
}

void avx512_node_loop(const step_consts& c, double* u, const double* q, int n) {
  lanes::node_loop<avx512_lanes>(c, u, q, n);
}

void avx512_window_step(const step_consts& c, double* below, double* q, int faces, int nodes) {
  lanes::window_step<avx512_lanes>(c, below, q, faces, nodes);
}

void dz8_quotients(const step_consts& c, const double* x, double* q, int n) {
  lanes::dz_quotients<avx512_lanes>(c, x, q, n);
}

}  // namespace soilcol

#endif  // __x86_64__
