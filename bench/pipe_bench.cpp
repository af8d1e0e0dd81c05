// The processor's own figures that the lane loops' floor rests on: the clock, by a chain of
// dependent adds, and how many 512-bit operations of each kind, and of two kinds mixed, one core
// issues a cycle. Sixteen independent chains a loop, so that latency does not decide.
//
//   pipe_bench
//
// x86-64 with AVX-512F only; elsewhere it says so and exits 0. A few operations are written in
// their zero-masking form with every lane kept, as in the lane loops (their plain forms warn of an
// undefined pass-through value in some compilers' headers).
#include <chrono>
#include <cstdio>

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

using clock_type = std::chrono::steady_clock;

// Cycles a second: four dependent adds a turn, one a cycle.
double clock_hz() {
  const long turns = 200'000'000;
  long x = 0;
  const auto begin = clock_type::now();
  for (long i = 0; i < turns; ++i) {
    __asm__ volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0" : "+r"(x));
  }
  return 4.0 * turns / std::chrono::duration<double>(clock_type::now() - begin).count();
}

#define PIPE_TARGET __attribute__((target("avx512f"), noinline))
#define OP_TARGET [[gnu::always_inline]] inline __attribute__((target("avx512f")))

struct operands {
  __m512d c, d, table;
  __m512i index, one;
};

// The operations probed, each on one chain's vector.
OP_TARGET __m512d fma_op(__m512d v, const operands& o) { return _mm512_fmadd_pd(v, o.c, o.d); }
OP_TARGET __m512d add_op(__m512d v, const operands& o) { return _mm512_add_pd(v, o.d); }
OP_TARGET __m512d permute_op(__m512d v, const operands& o) {
  return _mm512_permutex2var_pd(v, o.index, o.table);
}
OP_TARGET __m512d shift_op(__m512d v, const operands&) {
  return _mm512_castsi512_pd(_mm512_maskz_slli_epi64(0xff, _mm512_castpd_si512(v), 1));
}
OP_TARGET __m512d integer_add_op(__m512d v, const operands& o) {
  return _mm512_castsi512_pd(_mm512_add_epi64(_mm512_castpd_si512(v), o.one));
}
OP_TARGET __m512d max_op(__m512d v, const operands& o) {
  return _mm512_maskz_max_pd(0xff, v, o.d);
}
OP_TARGET __m512d divide_op(__m512d v, const operands& o) { return _mm512_div_pd(v, o.c); }

using op_fn = __m512d (*)(__m512d, const operands&);

// Operations a second with sixteen chains, A on the even ones and B on the odd, each chain a
// variable of its own so that all sixteen stay in registers.
#define PIPE_PAIR(i, j) \
  v##i = A(v##i, o);    \
  v##j = B(v##j, o);
template <op_fn A, op_fn B>
PIPE_TARGET double ops_per_second(long turns) {
  const operands o{_mm512_set1_pd(0.999999), _mm512_set1_pd(1e-9), _mm512_set1_pd(2.0),
                   _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15), _mm512_set1_epi64(1)};
  __m512d v0 = _mm512_set1_pd(1.00), v1 = _mm512_set1_pd(1.01), v2 = _mm512_set1_pd(1.02),
          v3 = _mm512_set1_pd(1.03), v4 = _mm512_set1_pd(1.04), v5 = _mm512_set1_pd(1.05),
          v6 = _mm512_set1_pd(1.06), v7 = _mm512_set1_pd(1.07), v8 = _mm512_set1_pd(1.08),
          v9 = _mm512_set1_pd(1.09), v10 = _mm512_set1_pd(1.10), v11 = _mm512_set1_pd(1.11),
          v12 = _mm512_set1_pd(1.12), v13 = _mm512_set1_pd(1.13), v14 = _mm512_set1_pd(1.14),
          v15 = _mm512_set1_pd(1.15);
  const auto begin = clock_type::now();
  for (long t = 0; t < turns; ++t) {
    PIPE_PAIR(0, 1) PIPE_PAIR(2, 3) PIPE_PAIR(4, 5) PIPE_PAIR(6, 7)
    PIPE_PAIR(8, 9) PIPE_PAIR(10, 11) PIPE_PAIR(12, 13) PIPE_PAIR(14, 15)
    // Keeps every turn's operations from being merged with the next's.
    __asm__ volatile("" : "+v"(v0), "+v"(v1), "+v"(v2), "+v"(v3), "+v"(v4), "+v"(v5), "+v"(v6),
                     "+v"(v7));
    __asm__ volatile("" : "+v"(v8), "+v"(v9), "+v"(v10), "+v"(v11), "+v"(v12), "+v"(v13),
                     "+v"(v14), "+v"(v15));
  }
  const double seconds = std::chrono::duration<double>(clock_type::now() - begin).count();
  __m512d sum = _mm512_add_pd(_mm512_add_pd(_mm512_add_pd(v0, v1), _mm512_add_pd(v2, v3)),
                              _mm512_add_pd(_mm512_add_pd(v4, v5), _mm512_add_pd(v6, v7)));
  sum = _mm512_add_pd(sum, _mm512_add_pd(_mm512_add_pd(_mm512_add_pd(v8, v9), _mm512_add_pd(v10, v11)),
                                         _mm512_add_pd(_mm512_add_pd(v12, v13), _mm512_add_pd(v14, v15))));
  alignas(64) double lanes[8];
  _mm512_store_pd(lanes, sum);
  volatile double keep = lanes[0];
  (void)keep;
  return 16.0 * turns / seconds;
}
#undef PIPE_PAIR

}  // namespace

int main() {
  if (!__builtin_cpu_supports("avx512f")) {
    std::printf("pipe_bench: this processor lacks AVX-512F\n");
    return 0;
  }
  const double hz = clock_hz();
  std::printf("clock: %.2f GHz (four dependent adds a turn)\n", hz / 1e9);
  struct row {
    const char* name;
    double (*run)(long);
  };
  const row rows[] = {
      {"fma", ops_per_second<fma_op, fma_op>},
      {"add", ops_per_second<add_op, add_op>},
      {"permute (vpermt2pd)", ops_per_second<permute_op, permute_op>},
      {"fma + permute", ops_per_second<fma_op, permute_op>},
      {"add + permute", ops_per_second<add_op, permute_op>},
      {"fma + add", ops_per_second<fma_op, add_op>},
      {"fma + shift", ops_per_second<fma_op, shift_op>},
      {"add + shift", ops_per_second<add_op, shift_op>},
      {"fma + max", ops_per_second<fma_op, max_op>},
      {"add + max", ops_per_second<add_op, max_op>},
      {"integer add (vpaddq)", ops_per_second<integer_add_op, integer_add_op>},
      {"divide", ops_per_second<divide_op, divide_op>},
  };
  std::printf("%-22s %s\n", "512-bit operations", "a cycle");
  for (const row& r : rows) {
    const long turns = r.run == rows[11].run ? 5'000'000 : 50'000'000;
    std::printf("%-22s %5.2f\n", r.name, r.run(turns) / hz);
  }
  return 0;
}

#else

int main() {
  std::printf("pipe_bench: x86-64 only\n");
  return 0;
}

#endif
