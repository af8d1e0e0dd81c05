// A flux series at the top face in place of the constant inflow: records of a start time and a
// flux, each held until the next record's start, turned into the steps that take each flux.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/parameters.hpp"

namespace soilcol {

// One record of the series: from `start` (time unit of dt) the flux `flux` (positive into the
// soil, as the inflow p·r0 is) holds until the next record's start.
struct flux_record {
  double start;
  double flux;
};

// The records as steps: step j (1 .. tmax), which advances from time (j-1)·dt to j·dt, takes the
// record with the largest start <= (j-1)·dt, both times compared as doubles, the step's time
// computed as balance.txt's time column is, (j-1)·dt. Only the records some step takes are kept:
// record r holds steps first_step[r] .. first_step[r+1]-1, the last one up to tmax.
struct top_series {
  std::vector<std::int32_t> first_step;  // increasing; the first is 1
  std::vector<double> flux;              // series flux of those steps (into the soil)
  double largest = 0.0, smallest = 0.0;  // of the fluxes kept
};

// The steps of a series whose first record starts at or before 0 and whose starts increase; a run
// without steps keeps the record of step 1 alone.
top_series series_steps(std::span<const flux_record> records, double dt, std::int32_t tmax);

// Index into series.flux of the record step j takes (j >= 1; a j beyond tmax takes the last).
std::size_t record_of_step(const top_series& series, std::int32_t j);

// Water given at the top by steps 1 .. j: for each record in turn, (its steps up to j · its
// flux) · dt, added in record order. One record of flux p·r0 gives the constant inflow's bits,
// j·(p·r0)·dt.
double series_inflow(const top_series& series, std::int32_t j, double dt);

// The parameters of a column fed the constant flux f: p·r0 becomes 1·f, which is f itself, so
// every figure of the inflow (the steady distance among them) is computed with f's bits.
inline column_params fed_by(column_params p, double f) {
  p.p = 1.0;
  p.r0 = f;
  return p;
}

}  // namespace soilcol
