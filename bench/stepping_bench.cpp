// Times the column stepping against its plain port on the worked parameter set, after checking
// that both leave the same bits in every node and face. Prints ns per face evaluation and the
// ratio to the plain port for one thread, two threads and every usable core.
//
//   stepping_bench [--steps=N] [benchmark flags]     (N defaults to 20000)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
  int steps = 20000;
  column_state start;
  column_state reference;  // after `steps` plain steps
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

void no_report(int, std::span<const double>, void*) {}

void bench_plain(benchmark::State& state) {
  column_state s;
  for (auto _ : state) {
    state.PauseTiming();
    s = setup.start;
    state.ResumeTiming();
    plain::step_column(setup.col.p, setup.col.iz, setup.steps, s.th, s.q);
    benchmark::DoNotOptimize(s.th.data());
  }
}

void bench_stepping(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  column_state s;
  for (auto _ : state) {
    state.PauseTiming();
    s = setup.start;
    state.ResumeTiming();
    soilcol::step_column(setup.col.p, setup.col.iz, setup.steps, s.th, s.q, no_report, nullptr,
                         threads);
    benchmark::DoNotOptimize(s.th.data());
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
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) rows_.push_back(r);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const double faces = static_cast<double>(setup.col.iz) * setup.steps;
    double plain_ms = 0;
    for (const auto& r : rows_) {
      if (r.benchmark_name().rfind("plain", 0) == 0) plain_ms = r.GetAdjustedRealTime();
    }
    std::printf("\nworked column, iz %d, %d steps, %d usable cores; profiles and fluxes %s\n",
                setup.col.iz, setup.steps, soilcol::usable_cores(),
                setup.all_equal ? "equal bit for bit" : "DIFFER");
    std::printf("%-28s %12s %10s %8s\n", "run", "ms", "ns/face", "ratio");
    for (const auto& r : rows_) {
      const double ms = r.GetAdjustedRealTime();
      std::printf("%-28s %12.1f %10.3f %8.2f\n", r.benchmark_name().c_str(), ms,
                  ms * 1e6 / faces, plain_ms > 0 ? plain_ms / ms : 0.0);
    }
  }

 private:
  std::vector<Run> rows_;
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
  setup.reference = setup.start;
  plain::step_column(setup.col.p, setup.col.iz, setup.steps, setup.reference.th,
                     setup.reference.q);

  benchmark::RegisterBenchmark("plain", bench_plain)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  std::vector<int> counts{1, 2};
  const int cores = soilcol::usable_cores();
  if (cores > 2) counts.push_back(cores);
  for (int threads : counts) {
    benchmark::RegisterBenchmark("stepping/threads", bench_stepping)
        ->Arg(threads)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  }
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return setup.all_equal ? 0 : 1;
}
