// Times the column stepping against its plain port on the worked parameter set, and checks that
// both leave the same bits in every node and face. Prints ns per face evaluation and the ratio
// to the plain port for one thread, two threads and every usable core.
//
//   stepping_bench [--steps=N] [benchmark flags]     (N defaults to 50000)
//
// With --benchmark_repetitions=R each row of the final table is the fastest of its R runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "plain_stepping.hpp"
#include "stepping.hpp"
#include "thread_count.hpp"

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

void bench_stepping(benchmark::State& state, int threads) {
  column_state s;
  for (auto _ : state) {
    state.PauseTiming();
    s = setup.start;
    state.ResumeTiming();
    soilcol::step_column(setup.col.p, setup.col.iz, setup.steps, s.th, s.q, {},
                         {.threads = threads});
    benchmark::DoNotOptimize(s.th.data());
  }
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

// The console output of the library, then one table of ns per face and ratios.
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
    double plain_ms = 0;
    for (const auto& [name, ms] : fastest_) {
      if (name == "plain") plain_ms = ms;
    }
    std::printf("\nworked column, iz %d, %d steps, %d usable cores; profiles and fluxes %s\n",
                setup.col.iz, setup.steps, soilcol::usable_cores(),
                setup.all_equal ? "equal bit for bit" : "DIFFER");
    std::printf("%-22s %12s %10s %10s\n", "run", "ms", "ns/face", "vs plain");
    for (const auto& [name, ms] : fastest_) {
      std::printf("%-22s %12.1f %10.3f %9.2fx\n", name.c_str(), ms, ms * 1e6 / faces,
                  plain_ms > 0 ? plain_ms / ms : 0.0);
    }
  }

 private:
  // The fastest run of each benchmark, in the order they ran; the name without the suffixes
  // that the library adds.
  void keep(const Run& r) {
    std::string name = r.benchmark_name();
    name = name.substr(0, name.find("/iterations"));
    const double ms = r.GetAdjustedRealTime();
    for (auto& [n, best] : fastest_) {
      if (n == name) {
        best = std::min(best, ms);
        return;
      }
    }
    fastest_.emplace_back(name, ms);
  }

  std::vector<std::pair<std::string, double>> fastest_;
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
      ->Iterations(1);
  std::vector<int> counts{1, 2};
  const int cores = soilcol::usable_cores();
  if (cores > 2) counts.push_back(cores);
  for (int threads : counts) {
    const std::string name = "stepping/" + std::to_string(threads) +
                             (threads == 1 ? " thread" : " threads");
    benchmark::RegisterBenchmark(name.c_str(),
                                 [threads](benchmark::State& s) { bench_stepping(s, threads); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  }
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return setup.all_equal ? 0 : 1;
}
