// The steps of each record of a top-flux series, and the water they give.
#include "model/top_series.hpp"

#include <algorithm>
#include <cmath>

namespace soilcol {

namespace {

// The time at which step j begins, as the balance's time column computes the time of step j-1.
double step_start(std::int32_t j, double dt) { return (j - 1) * dt; }

// The first step j of 1 .. limit whose start is at or after t, or limit + 1 when there is none.
// The estimate from the quotient may be off by a step either way for rounding; the exact
// comparison moves it.
std::int32_t first_step_at(double t, double dt, std::int32_t limit) {
  if (!(step_start(limit, dt) >= t)) return limit + 1;
  const double guess = std::floor(t / dt) + 1.0;
  std::int32_t j = static_cast<std::int32_t>(std::clamp(guess, 1.0, static_cast<double>(limit)));
  while (j > 1 && step_start(j - 1, dt) >= t) --j;
  while (!(step_start(j, dt) >= t)) ++j;
  return j;
}

}  // namespace

top_series series_steps(std::span<const flux_record> records, double dt, std::int32_t tmax) {
  // A run without steps still has a step 1, whose record the steady distance of step 0 uses.
  const std::int32_t limit = std::max(tmax, 1);
  top_series s;
  std::int32_t first = 1;  // the first record starts at or before 0
  for (std::size_t r = 0; r < records.size(); ++r) {
    const std::int32_t next =
        r + 1 < records.size() ? first_step_at(records[r + 1].start, dt, limit) : limit + 1;
    // A record whose steps all begin at or after the next record's start is taken by no step.
    if (next > first) {
      s.first_step.push_back(first);
      s.flux.push_back(records[r].flux);
    }
    first = next;
  }
  if (!s.flux.empty()) {
    s.largest = *std::max_element(s.flux.begin(), s.flux.end());
    s.smallest = *std::min_element(s.flux.begin(), s.flux.end());
  }
  return s;
}

std::size_t record_of_step(const top_series& series, std::int32_t j) {
  const auto after = std::upper_bound(series.first_step.begin(), series.first_step.end(), j);
  return static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - series.first_step.begin(), 1)) - 1;
}

double series_inflow(const top_series& series, std::int32_t j, double dt) {
  // Before any step: the product of the constant inflow, 0·f·dt, with its sign.
  if (j < 1) return j * series.flux[0] * dt;
  double sum = 0.0;
  for (std::size_t r = 0; r < series.flux.size() && series.first_step[r] <= j; ++r) {
    const std::int32_t last =
        r + 1 < series.flux.size() ? std::min(series.first_step[r + 1] - 1, j) : j;
    const double given = (last - series.first_step[r] + 1) * series.flux[r] * dt;
    // The first term alone, not 0 + term, so that one record keeps the sign of a zero.
    sum = r == 0 ? given : sum + given;
  }
  return sum;
}

}  // namespace soilcol
