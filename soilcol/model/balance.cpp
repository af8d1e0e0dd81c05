// The water balance figures of one step.
// Every sum here runs in one fixed order over the profile, which the stepping hands over as the
// same bits for every thread count, so the figures are the same bits too.
#include "model/balance.hpp"

#include <cmath>

#include "model/face_flux.hpp"
#include "model/hydraulics.hpp"

namespace soilcol {

double column_storage(std::span<const double> th, int iz, double dz) {
  double sum = 0.0;
  for (int i = 1; i <= iz; ++i) sum += th[i] * dz;
  return sum;
}

double flux_scale(const column_params& p) {
  // fmax: a conductivity that is not a number (NaN exponent) leaves the inflow alone.
  return std::fmax(std::fabs(p.p * p.r0), k(p.kv, p.a, p.thmin, p.thmin, p.thmax));
}

double steady_distance(const column_params& p, std::span<const double> th, int iz) {
  const step_consts c = make_step_consts(p);
  const double scale = flux_scale(p);
  double worst = 0.0;
  for (int i = 1; i <= iz; ++i) {
    const double departure = std::fabs(face_flux(c, th[i - 1], th[i]) - c.top_flux) / scale;
    // Once NaN, always NaN: a face whose flux is not a number must not pass for steady.
    if (std::isnan(departure) || departure > worst) worst = departure;
    if (std::isnan(worst)) break;
  }
  return worst;
}

balance_figures balance_at(const column_params& p, int iz, std::int32_t step,
                           std::span<const double> th, double bottom_flux_sum,
                           double start_storage) {
  balance_figures f{};
  f.step = step;
  f.time = step * p.dt;
  f.inflow = step * (p.p * p.r0) * p.dt;
  f.drainage = -(bottom_flux_sum * p.dt);
  f.storage = column_storage(th, iz, p.dz);
  f.storage_change = f.storage - start_storage;
  f.residual = f.storage_change - (f.inflow - f.drainage);
  f.steady_distance = steady_distance(p, th, iz);
  f.runoff = 0.0;
  f.unmet = 0.0;
  return f;
}

balance_figures balance_at(const column_params& p, int iz, std::int32_t step,
                           std::span<const double> th, double bottom_flux_sum,
                           double start_storage, const top_series& series, top_sums top) {
  const double next_flux = series.flux[record_of_step(series, step + 1)];
  balance_figures f = balance_at(fed_by(p, next_flux), iz, step, th, bottom_flux_sum,
                                 start_storage);
  f.inflow = series_inflow(series, step, p.dt);
  f.runoff = top.runoff * p.dt;
  f.unmet = top.unmet * p.dt;
  // A term that is zero is left out, so that a series that turns nothing away gives the bits of
  // the constant inflow, the sign of a zero included.
  double taken = f.inflow;
  if (f.runoff != 0) taken = taken - f.runoff;
  if (f.unmet != 0) taken = taken + f.unmet;
  f.residual = f.storage_change - (taken - f.drainage);
  return f;
}

}  // namespace soilcol
