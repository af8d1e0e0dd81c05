// The plain port of the column stepping and of the computed starting profile.
#include "plain_stepping.hpp"

#include <algorithm>
#include <cmath>

namespace plain {

// Exponential in the scaled content s, held constant outside thmin..thmax. The early returns equal
// the formula at s = 1 and s = 0, so the curve has no jump at either limit.
double k(double kv, double a, double th, double thmin, double thmax) {
  if (th >= thmax) return kv;
  if (th <= thmin) return kv * std::exp(-a);
  double s = (th - thmin) / (thmax - thmin);
  return kv * std::exp(a * (s - 1.0));
}

double d(double d0, double b, double th, double thmin, double thmax) {
  if (th >= thmax) return d0;
  if (th <= thmin) return d0 * std::exp(-b);
  double s = (th - thmin) / (thmax - thmin);
  return d0 * std::exp(b * (s - 1.0));
}

// Explicit scheme: every flux comes from the copied old profile before any node changes. Node 0 is
// the bottom and iz the top, a positive q points upward, and q needs iz + 2 entries, of which q[0]
// is left untouched.
void step_column(const soilcol::column_params& p, int iz, int tmax, std::span<double> th,
                 std::span<double> q, double* bottom_sum) {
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
    // Adds the flux itself, not multiplied by dt, to whatever the caller's sum already holds.
    if (bottom_sum != nullptr) *bottom_sum += q[1];
    th[0] = p.thmax;
    for (int i = 1; i <= iz; ++i) th[i] = thold[i] - (q[i + 1] - q[i]) * p.dt / p.dz;
  }
}

// series needs at least one record, ordered by start; turned must be valid whenever the surface
// flux may be cut.
void step_column_series(const soilcol::column_params& p, int iz, int first_step, int steps,
                        std::span<double> th, std::span<double> q,
                        const std::vector<series_record>& series, double* bottom_sum,
                        turned_away* turned) {
  if (iz < 0) return;
  std::vector<double> thold(static_cast<std::size_t>(iz) + 1);
  for (int j = first_step; j < first_step + steps; ++j) {
    // A record applies from the step that begins at its start: with dt 0.25, step 5 begins at 1.0
    // and already uses a record starting there.
    const double began = (j - 1) * p.dt;
    std::size_t r = 0;
    while (r + 1 < series.size() && series[r + 1].start <= began) ++r;
    const double f = series[r].flux;

    for (int i = 0; i <= iz; ++i) thold[i] = th[i];
    for (int i = 1; i <= iz; ++i) {
      double thm = (thold[i - 1] + thold[i]) / 2;
      q[i] = -(d(p.d0, p.b, thm, p.thmin, p.thmax) * (thold[i] - thold[i - 1]) / p.dz) -
             k(p.kv, p.a, thm, p.thmin, p.thmax);
    }
    q[iz + 1] = -f;
    if (iz >= 1 && f > 0) {
      // The inflow that would bring the top node exactly to thmax in this step, from solving the
      // update below for q[iz + 1]. With 4e-7 of storage and q[iz] = -1e-7, room is 5e-7, so f =
      // 8e-7 adds 3e-7 to runoff.
      double room = (p.thmax - thold[iz]) * p.dz / p.dt - q[iz];
      if (f > room) {
        q[iz + 1] = -std::max(room, 0.0);
        turned->runoff += f - std::max(room, 0.0);
      }
    } else if (iz >= 1 && f < 0) {
      // The mirror case: the largest upward flux that leaves the top node at thmin.
      double give = (thold[iz] - p.thmin) * p.dz / p.dt + q[iz];
      if (-f > give) {
        q[iz + 1] = std::max(give, 0.0);
        turned->unmet += -f - std::max(give, 0.0);
      }
    }
    if (bottom_sum != nullptr) *bottom_sum += q[1];
    th[0] = p.thmax;
    for (int i = 1; i <= iz; ++i) th[i] = thold[i] - (q[i + 1] - q[i]) * p.dt / p.dz;
  }
}

// Marches upward from the saturated bottom, each node using the one below, and never goes under
// th0.
void start_profile(const soilcol::column_params& p, double th0, int iz, std::span<double> th) {
  th[0] = p.thmax;
  for (int i = 1; i <= iz; ++i) {
    double g = (p.p * p.r0 - k(p.kv, p.a, th[i - 1], p.thmin, p.thmax)) /
               d(p.d0, p.b, th[0], p.thmin, p.thmax);
    if (g >= 0) {
      th[i] = th0;
    } else {
      th[i] = th[i - 1] + g * p.dz;
      if (th[i] <= th0) th[i] = th0;
    }
  }
}

worked_column worked() {
  const double r0 = 1.0E-8, thmin = 0.05, thmax = 0.40, th0 = 0.10, kv = 1.0E-5, d0 = 1.0E-6,
               dth0 = 1.0E-9, p = 1.0;
  // ln(1000) / 0.75, about 9.21; b has the same ratios.
  const double a = std::log(kv / r0) / (1.0 - th0 / thmax);
  const double b = std::log(d0 / dth0) / (1.0 - th0 / thmax);
  return {.p = {.kv = kv, .a = a, .d0 = d0, .b = b, .thmin = thmin, .thmax = thmax, .p = p,
                .r0 = r0, .dz = 0.001, .dt = 0.25},
          .th0 = th0,
          .iz = 4000};
}

}  // namespace plain
