// The top face under a flux series: the series flux f (into the soil) as far as the top node can
// take or give it. What it cannot take runs off; what it cannot give is unmet evaporation.
#pragma once

#include "model/face_flux.hpp"

namespace soilcol {

// Water the top face turned away, as fluxes added one step after the other (times dt they are
// depths).
struct top_sums {
  double runoff = 0.0;  // inflow the top node could not take without passing thmax
  double unmet = 0.0;   // evaporation it could not give without falling below thmin
};

// q(iz+1) for one step, from the series flux f, the top node's old value u and the flux q_below
// through the face under it (this step's, positive upward). With f > 0 the node takes at most
//   room = (thmax - u)·dz/dt - q_below,
// with f < 0 it gives at most
//   give = (u - thmin)·dz/dt + q_below;
// an f within those bounds (or a bound that is not a number) passes unchanged, as -f, so that a
// top node that stays between thmin and thmax steps exactly as under the constant inflow f.
inline double taken_top_flux(const step_consts& c, double f, double u, double q_below,
                             top_sums& sums) {
  if (f > 0) {
    const double room = (c.thmax - u) * c.dz / c.dt - q_below;
    if (f > room) {
      const double taken = room > 0 ? room : 0.0;
      sums.runoff += f - taken;
      return -taken;
    }
  } else if (f < 0) {
    const double give = (u - c.thmin) * c.dz / c.dt + q_below;
    if (-f > give) {
      const double given = give > 0 ? give : 0.0;
      sums.unmet += -f - given;
      return given;
    }
  }
  return -f;
}

}  // namespace soilcol
