// A console reporter for side-by-side benchmarks: keeps the time of every repetition of every
// benchmark and ends with a table of subject/peer ratios, each the median of the per-repetition
// ratios with their lowest and highest, so that the spread a shared machine adds is visible.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace bench_support {

// One line of the final table: how much slower the subject runs than its peer.
struct ratio_row {
  std::string subject;
  std::string peer;
};

inline double median_of(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The machine's load over the last minute, as the kernel reports it.
inline double load_now() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  // work_unit names what one benchmark iteration's time is divided by ("value", "record");
  // per_iteration gives, for each benchmark name, how many of them one iteration handles.
  ratio_reporter(std::vector<ratio_row> rows, std::map<std::string, double> per_iteration,
                 std::string work_unit, bool in_milliseconds = false)
      : rows_(std::move(rows)), per_iteration_(std::move(per_iteration)),
        work_unit_(std::move(work_unit)), scale_(in_milliseconds ? 1e3 : 1e9),
        time_unit_(in_milliseconds ? "ms" : "ns"), load_before_(load_now()) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const std::string& name = r.run_name.function_name;
      // Seconds per iteration, whatever unit the benchmark prints in.
      const double seconds = r.real_accumulated_time / static_cast<double>(r.iterations);
      times_[name].push_back(seconds);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nload average (1 min): %.2f before, %.2f after, on %ld processors\n",
                load_before_, load_now(), sysconf_processors());
    std::printf("%-44s %9s %-2s %9s %-2s %8s %17s %5s\n", "subject / peer", "subject", time_unit_,
                "peer", time_unit_, "ratio", "(low - high)", "reps");
    for (const ratio_row& row : rows_) {
      const auto s = times_.find(row.subject);
      const auto p = times_.find(row.peer);
      if (s == times_.end() || p == times_.end()) continue;
      const std::size_t n = std::min(s->second.size(), p->second.size());
      std::vector<double> ratios;
      for (std::size_t i = 0; i < n; ++i) ratios.push_back(s->second[i] / p->second[i]);
      const double per_s = per_unit(row.subject);
      const double per_p = per_unit(row.peer);
      std::printf("%-44s %12.2f %12.2f %7.2fx %8.2f - %6.2f %5zu\n",
                  (row.subject + " / " + row.peer).c_str(), median_of(s->second) * scale_ / per_s,
                  median_of(p->second) * scale_ / per_p, median_of(ratios),
                  *std::min_element(ratios.begin(), ratios.end()),
                  *std::max_element(ratios.begin(), ratios.end()), n);
    }
    std::printf("(%s per %s, medians of the repetitions; the ratio is the median of the ratios of "
                "repetitions run side by side)\n",
                time_unit_, work_unit_.c_str());
  }

 private:
  static long sysconf_processors() { return sysconf(_SC_NPROCESSORS_ONLN); }
  double per_unit(const std::string& name) const {
    const auto it = per_iteration_.find(name);
    return it == per_iteration_.end() ? 1.0 : it->second;
  }

  std::vector<ratio_row> rows_;
  std::map<std::string, double> per_iteration_;
  std::string work_unit_;
  double scale_;
  const char* time_unit_;
  double load_before_;
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace bench_support
