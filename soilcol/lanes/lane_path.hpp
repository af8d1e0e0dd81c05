// Which loops step the column: the fastest the processor runs with exactly the plain loops'
// bits, or one path forced (for tests and benchmarks that compare the paths).
#pragma once

namespace soilcol {

enum class lane_path {
  best,      // the widest path the processor has and whose exponential passed its check
  avx512,    // eight lanes (x86-64 with AVX-512F); where the processor lacks it, the portable loops
  avx2,      // four lanes (x86-64 with AVX2 and FMA); where the processor lacks it, the portable loops
  portable,  // one face and one node after the other
};

}  // namespace soilcol
