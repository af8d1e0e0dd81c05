// The statements of the main routine in the order they run.
#include "run/run.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <recio/recio.hpp>

#include "model/parameters.hpp"
#include "model/start_profile.hpp"
#include "run/balance_file.hpp"
#include "run/folder_lock.hpp"
#include "run/memory_room.hpp"
#include "run/observation_file.hpp"
#include "run/observations_csv.hpp"
#include "run/parameter_files.hpp"
#include "run/profile_files.hpp"
#include "run/run_log.hpp"
#include "run/run_files.hpp"
#include "run/run_refusal.hpp"
#include "run/run_warnings.hpp"
#include "run/topflux_file.hpp"
#include "threads/processor_mask.hpp"
#include "threads/stepping.hpp"
#include "threads/thread_count.hpp"

namespace soilcol {

namespace {

// The stepping may hand over only the column's own nodes; a node beyond them shows 0, as the
// cleared nodes above iz do.
double node_or_zero(std::span<const double> th, std::size_t i) {
  return i < th.size() ? th[i] : 0.0;
}

// intervals: the whole progress intervals in the run.
void report_progress(const progress_report& at, std::int32_t intervals) {
  const std::int32_t interval = at.j / progress_interval;
  const double th10 = node_or_zero(at.th, 10);
  const double th100 = node_or_zero(at.th, 100);
  const double th1000 = node_or_zero(at.th, 1000);
  write_progress_line(screen_unit, interval, intervals, th10, th100, th1000);
  write_progress_line(files::log.unit, interval, intervals, th10, th100, th1000);
}

}  // namespace

void run(const step_options& options) {
  // Before any file is opened: a second run in the folder would read and rewrite the same files.
  hold_run_folder();
  soil_params s = read_soil_file();
  // The exponents are known before the run file is read.
  s.a = anchored_exponent(s.kv, s.r0, s.th0, s.thmax);
  s.b = anchored_exponent(s.d0, s.dth0, s.th0, s.thmax);
  run_texts texts;
  const run_params r = read_run_file(texts);
  // A run file that cannot be honoured is refused before any output file is touched. The
  // memory bound keeps room for a stack per thread the stepping may start.
  const int threads = column_threads(options.threads, std::clamp(r.iz, 0, largest_top_node),
                                     r.tmax, usable_cores());
  if (const auto why = refusal(r.iz, texts.iz.view(), least_bound(read_memory(threads)))) {
    refuse_run(*why);
  }
  if (const auto why = step_refusal(r.dz, r.dt, r.iz)) refuse_run(*why);
  // An optional top-flux series replaces the constant inflow; a bad one is refused here.
  const std::optional<std::vector<flux_record>> records = read_topflux_file();
  const column_params column = column_of(s, r);
  if (r.cnt == 3) {
    if (const auto why = steady_start_refusal(column)) refuse_run(*why);
  }
  // Without an observation file the run writes what it always wrote.
  const std::optional<observation_plan> observing =
      read_observation_file({.dz = r.dz, .iz = r.iz, .dt = r.dt, .tmax = r.tmax});

  // All storage of the run is taken here, before any output file is opened: the columns (q[0]
  // is unused, faces run from 1, and q starts at zero so that a run without steps writes zero
  // fluxes) and the stepping's windows and threads.
  const std::size_t nodes = static_cast<std::size_t>(std::max(r.iz, least_top_node)) + 1;
  std::vector<double> th, q;
  std::optional<column_stepping> stepping;
  std::optional<observations_file> observations;
  top_series series;
  step_options run_options = options;
  try {
    th.assign(nodes, 0.0);
    q.assign(nodes + 1, 0.0);
    if (records) {
      series = series_steps(*records, r.dt, r.tmax);
      run_options.series = &series;
    }
    observed_nodes observed;
    if (observing) {
      for (const observation_point& p : observing->points) observed.nodes.push_back(p.node);
      observed.steps = observing->steps;
      observations.emplace(*observing, r.dt);
    }
    stepping.emplace(column, r.iz, r.tmax, run_options, std::move(observed));
  } catch (const std::bad_alloc&) {
    // A column too long for memory ends with the layer's report, before the log is touched.
    recio::fail_run(recio::failure::out_of_free_space, "no space");
  }

  recio::open_unit(files::log.unit, files::log.name);
  write_log_header(s, r);

  // Any start mode other than 1, 2 and 3 starts from the cleared, all-zero profile.
  if (r.cnt == 1) {
    inflow_start_profile(s, r.dz, r.iz, th);
  } else if (r.cnt == 2) {
    read_start_profile(r.iz, th);
  } else if (r.cnt == 3) {
    steady_start_profile(column, r.iz, th);
  }

  const std::span<const double> profile(th.data(), static_cast<std::size_t>(r.iz) + 1);
  const double start_storage = column_storage(profile, r.iz, r.dz);
  const bool with_series = records.has_value();
  const auto write_balance = [&](std::int32_t step, double bottom_sum, top_sums top) {
    write_balance_record(
        with_series
            ? balance_at(column, r.iz, step, profile, bottom_sum, start_storage, series, top)
            : balance_at(column, r.iz, step, profile, bottom_sum, start_storage),
        with_series);
  };
  open_balance_file(with_series);
  write_balance(0, 0.0, {});

  // Under a series the top runs off what the soil cannot take, so no inflow piles up.
  const water_content_span reach =
      with_series ? series_reach_of(column, profile, r.iz, series.smallest, series.largest)
                  : reach_of(column, profile, r.iz);
  for (const auto& line :
       {diffusive_limit_warning(column, reach), gravity_limit_warning(column, reach),
        peclet_warning(column, reach),
        with_series ? std::optional<std::string>() : inflow_warning(column),
        nothing_moves_warning(column)}) {
    if (line) warn(*line);
  }

  if (observations) observations->open();
  const std::int32_t intervals = r.tmax / progress_interval;
  const column_totals totals = stepping->run(
      th, q,
      [&](const progress_report& at) {
        report_progress(at, intervals);
        write_balance(at.j, at.bottom_flux_sum, at.top);
      },
      [&](const observation_record& at) { observations->write(at.j, at.th, at.q); });
  stepping.reset();
  recio::close_unit(files::log.unit);
  if (observations) observations->close();

  // The last progress record already shows a run that ends on a progress interval (or makes no step).
  const std::int32_t steps = std::max(r.tmax, 0);
  if (steps % progress_interval != 0) write_balance(steps, totals.bottom_flux_sum, totals.top);
  close_balance_file();

  write_profile(files::final_profile, r.iz, th, q);
  write_profile(files::next_start, r.iz, th, q);
  for (const std::string& line : profile_warnings(profile, r.iz, s.thmin, s.thmax)) warn(line);
  recio::stop_run();
}

}  // namespace soilcol
