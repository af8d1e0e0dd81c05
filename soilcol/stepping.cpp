// The explicit time stepping of the soil column, as the water balance is written.
#include "stepping.hpp"

#include <vector>

#include "hydraulics.hpp"

namespace soilcol {

void step_column(const column_params& p, int iz, int tmax, std::span<double> th,
                 std::span<double> q, progress_fn progress, void* context, int /*threads*/) {
  if (iz < 0) return;
  std::vector<double> thold(static_cast<std::size_t>(iz) + 1);
  for (int j = 1; j <= tmax; ++j) {
    for (int i = 0; i <= iz; ++i) thold[i] = th[i];
    for (int i = 1; i <= iz; ++i) {
      double thm = (thold[i - 1] + thold[i]) / 2;
      q[i] = -(d(p.d0, p.b, thm, p.thmin, p.thmax) * (thold[i] - thold[i - 1]) / p.dz) -
             k(p.kv, p.a, thm, p.thmin, p.thmax);
    }
    q[iz + 1] = -(p.p * p.r0);
    th[0] = p.thmax;
    for (int i = 1; i <= iz; ++i) th[i] = thold[i] - (q[i + 1] - q[i]) * p.dt / p.dz;
    if (j % 10000 == 0 && progress) progress(j, th, context);
  }
}

}  // namespace soilcol
