// Times the column stepping against its plain port on the worked parameter set, and checks that
// both leave the same bits in every node and face. Prints ns per face evaluation, the process's
// processor time, and both as ratios to the plain port, for one thread, two threads, every usable
// core and the count the program chooses itself; and the program's own choice under a top-flux
// series of 365 records spread over the run, against the constant inflow.
//
//   stepping_bench [--steps=N] [benchmark flags]     (N defaults to 50000)
//
// With --benchmark_repetitions=R each row of the final table is the median of its R runs, with
// the fastest and the slowest beside it; --benchmark_enable_random_interleaving=true runs the
// repetitions of all rows in turns, so that a change in the machine's load touches them alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "model/top_series.hpp"
#include "plain_stepping.hpp"
#include "threads/processor_mask.hpp"
#include "threads/stepping.hpp"

namespace {

struct column_state {
  std::vector<double> th, q;
};

struct bench_setup {
  plain::worked_column col = plain::worked();
  int steps = 50000;
  column_state start;
  column_state reference;  // after `steps` plain steps, from the plain run or made when first needed
  bool have_reference = false;
  bool all_equal = true;
};

bench_setup setup;

// 365 "daily" records over the run's steps: rain far above kv, dry spells, calm, in turn, so
// that the top face runs off and leaves evaporation unmet as a weather year does.
constexpr int series_records = 365;
std::vector<plain::series_record> bench_series() {
  const double record_time = setup.steps * setup.col.p.dt / series_records;
  const double fluxes[] = {2e-5, -4e-6, 1e-8, 3e-7, -2e-7};
  std::vector<plain::series_record> out;
  for (int r = 0; r < series_records; ++r) out.push_back({r * record_time, fluxes[r % 5]});
  return out;
}

column_state start_column() {
  const auto& col = setup.col;
  column_state s{std::vector<double>(col.iz + 1), std::vector<double>(col.iz + 2)};
  plain::start_profile(col.p, col.th0, col.iz, s.th);
  return s;
}

bool same_bits(const column_state& a, const column_state& b) {
  return std::memcmp(a.th.data(), b.th.data(), a.th.size() * sizeof(double)) == 0 &&
         std::memcmp(a.q.data() + 1, b.q.data() + 1, (b.q.size() - 1) * sizeof(double)) == 0;
}

void bench_plain(benchmark::State& state) {
  column_state s;
  for (auto _ : state) {
    state.PauseTiming();
    s = setup.start;
    state.ResumeTiming();
    plain::step_column(setup.col.p, setup.col.iz, setup.steps, s.th, s.q);
    benchmark::DoNotOptimize(s.th.data());
  }
  setup.reference = s;
  setup.have_reference = true;
}

// The timed runs of the stepping from the start profile; the column after the last.
column_state timed_steps(benchmark::State& state, const soilcol::step_options& options) {
  column_state s;
  for (auto _ : state) {
    state.PauseTiming();
    s = setup.start;
    state.ResumeTiming();
    soilcol::step_column(setup.col.p, setup.col.iz, setup.steps, s.th, s.q, {}, options);
    benchmark::DoNotOptimize(s.th.data());
  }
  return s;
}

void bench_stepping(benchmark::State& state, int threads) {
  const column_state s = timed_steps(state, {.threads = threads});
  if (!setup.have_reference) {
    setup.reference = setup.start;
    plain::step_column(setup.col.p, setup.col.iz, setup.steps, setup.reference.th,
                       setup.reference.q);
    setup.have_reference = true;
  }
  if (!same_bits(s, setup.reference)) {
    setup.all_equal = false;
    state.SkipWithError("profile or fluxes differ from the plain port");
  }
}

// The stepping under the series, checked once against the plain port's
// series stepping.
void bench_series_stepping(benchmark::State& state, int threads) {
  const std::vector<plain::series_record> records = bench_series();
  std::vector<soilcol::flux_record> flux;
  for (const auto& r : records) flux.push_back({r.start, r.flux});
  const soilcol::top_series series = soilcol::series_steps(flux, setup.col.p.dt, setup.steps);
  const column_state s = timed_steps(state, {.threads = threads, .series = &series});
  static bool checked = false;  // one check for both rows: the bits are those of every count
  if (!checked) {
    checked = true;
    column_state want = setup.start;
    plain::turned_away turned;
    plain::step_column_series(setup.col.p, setup.col.iz, 1, setup.steps, want.th, want.q,
                              records, nullptr, &turned);
    if (!same_bits(s, want)) {
      setup.all_equal = false;
      state.SkipWithError("profile or fluxes under the series differ from the plain port");
    }
  }
}

// The console output of the library, then one table of ns per face, processor time and ratios.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) keep(r);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const double faces = static_cast<double>(setup.col.iz) * setup.steps;
    const row* plain = nullptr;
    for (const row& r : rows_) {
      if (r.name == "plain") plain = &r;
    }
    const double plain_wall = plain ? median(plain->wall_ms) : 0.0;
    const double plain_cpu = plain ? median(plain->cpu_ms) : 0.0;
    std::printf("\nworked column, iz %d, %d steps, %d usable cores; profiles and fluxes %s\n",
                setup.col.iz, setup.steps, soilcol::usable_cores(),
                setup.all_equal ? "equal bit for bit" : "DIFFER");
    std::printf("medians of %zu runs; wall range and processor time (all threads) range beside\n",
                plain ? plain->wall_ms.size() : 0);
    std::printf("%-20s %9s %17s %8s %9s %9s %17s %9s\n", "run", "wall ms", "(min .. max)",
                "ns/face", "vs plain", "cpu ms", "(min .. max)", "cpu/plain");
    for (const row& r : rows_) {
      const double wall = median(r.wall_ms);
      const double cpu = median(r.cpu_ms);
      std::printf("%-20s %9.1f (%7.1f .. %7.1f) %8.3f %8.2fx %9.1f (%7.1f .. %7.1f) %8.2fx\n",
                  r.name.c_str(), wall, lowest(r.wall_ms), highest(r.wall_ms), wall * 1e6 / faces,
                  plain_wall > 0 ? plain_wall / wall : 0.0, cpu, lowest(r.cpu_ms),
                  highest(r.cpu_ms), plain_cpu > 0 ? cpu / plain_cpu : 0.0);
    }
    for (const char* threads : {"1 thread", "own choice"}) {
      const row* constant = find(std::string("stepping/") + threads);
      const row* series = find(std::string("series/") + threads);
      if (!constant || !series) continue;
      std::printf("%d records of a top-flux series against the constant inflow, %s: %.3fx the "
                  "wall time (medians), %.3fx the processor time\n",
                  series_records, threads, median(series->wall_ms) / median(constant->wall_ms),
                  median(series->cpu_ms) / median(constant->cpu_ms));
    }
  }

 private:
  struct row {
    std::string name;
    std::vector<double> wall_ms, cpu_ms;
  };

  const row* find(const std::string& name) const {
    for (const row& r : rows_) {
      if (r.name == name) return &r;
    }
    return nullptr;
  }

  static double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const std::size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
  }
  static double lowest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
  static double highest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

  // Every run of each benchmark, in the order they first ran; the name without the suffixes
  // that the library adds.
  void keep(const Run& r) {
    std::string name = r.benchmark_name();
    name = name.substr(0, name.find("/iterations"));
    name = name.substr(0, name.find("/process_time"));
    auto it = std::find_if(rows_.begin(), rows_.end(), [&](const row& x) { return x.name == name; });
    if (it == rows_.end()) it = rows_.insert(rows_.end(), row{name, {}, {}});
    it->wall_ms.push_back(r.GetAdjustedRealTime());
    it->cpu_ms.push_back(r.GetAdjustedCPUTime());
  }

  std::vector<row> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--steps=", 8) == 0) {
      setup.steps = std::atoi(argv[i] + 8);
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());

  setup.start = start_column();

  benchmark::RegisterBenchmark("plain", bench_plain)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MeasureProcessCPUTime()
      ->Iterations(1);
  std::vector<int> counts{1, 2};
  const int cores = soilcol::usable_cores();
  if (cores > 2) counts.push_back(cores);
  counts.push_back(0);
  for (int threads : counts) {
    const std::string name = threads == 0 ? std::string("stepping/own choice")
                                          : "stepping/" + std::to_string(threads) +
                                                (threads == 1 ? " thread" : " threads");
    benchmark::RegisterBenchmark(name.c_str(),
                                 [threads](benchmark::State& s) { bench_stepping(s, threads); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->Iterations(1);
  }
  for (int threads : {1, 0}) {
    const std::string name = threads == 0 ? "series/own choice" : "series/1 thread";
    benchmark::RegisterBenchmark(name.c_str(), [threads](benchmark::State& s) {
      bench_series_stepping(s, threads);
    })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->Iterations(1);
  }
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return setup.all_equal ? 0 : 1;
}
