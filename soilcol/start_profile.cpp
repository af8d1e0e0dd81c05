// Start mode 1: each node from the one below it, with the slope (p·r0 − k)/d of a steady flux.
#include "start_profile.hpp"

#include "hydraulics.hpp"

namespace soilcol {

void inflow_start_profile(const soil_params& s, double dz, int iz, std::span<double> th) {
  th[0] = s.thmax;
  for (int i = 1; i <= iz; ++i) {
    // The diffusivity is taken at node 0 (which holds thmax), the conductivity at the node below.
    double g = (s.p * s.r0 - k(s.kv, s.a, th[i - 1], s.thmin, s.thmax)) /
               d(s.d0, s.b, th[0], s.thmin, s.thmax);
    if (g >= 0) {
      th[i] = s.th0;
    } else {
      th[i] = th[i - 1] + g * dz;
      if (th[i] <= s.th0) th[i] = s.th0;
    }
  }
}

}  // namespace soilcol
