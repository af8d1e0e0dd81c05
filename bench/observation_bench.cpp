// What observations cost a whole run: soilcol with an observation file against the same run
// without one, as processes side by side in interleaved rounds, with the program's own thread
// count. Two pairs: the worked column (iz 4000, 400 000 steps) with 10 heights printed every
// 1000 steps, and a column of iz 400 with the same points printed at every step. Each run with
// observations must leave every other file the bytes of its run without.
//
//   observation_bench [ROUNDS]     (5 rounds by default)
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "file_text.hpp"
#include "process_runs.hpp"

namespace fs = std::filesystem;

namespace {

struct pair_case {
  const char* name;
  int iz, steps;
  const char* observation;
};

// Ten heights over the worked column (the iz-400 column holds them as its nodes 40 .. 400).
const pair_case pairs[] = {
    {"worked column, 10 points every 1000 steps", 4000, 400000,
     "heights 0.4 0.8 1.2 1.6 2 2.4 2.8 3.2 3.6 4\nevery 1000\n"},
    {"iz 400, 10 points every step", 400, 100000,
     "heights 0.04 0.08 0.12 0.16 0.2 0.24 0.28 0.32 0.36 0.4\nevery 1\n"},
};

using bench::contents_of;
using bench::write_file;

// A fresh run folder of the worked example with the case's column and steps.
fs::path make_folder(const pair_case& c, bool observed) {
  std::string name = (fs::temp_directory_path() / "observation_bench_XXXXXX").string();
  if (mkdtemp(name.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  const fs::path root = name;
  fs::create_directories(root / "05_soil");
  fs::create_directories(root / "run");
  fs::copy_file(fs::path(EXAMPLES_DIR) / "soilcol/05_soil/parameter.txt",
                root / "05_soil/parameter.txt");
  write_file(root / "run/parameter.txt", "0.001\n" + std::to_string(c.iz) + "\n0.25\n" +
                                             std::to_string(c.steps) + "\n1\n");
  if (observed) write_file(root / "run/observation.txt", c.observation);
  return root;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

// One run; its wall seconds, and the files it wrote besides observations.csv.
double run_once(const fs::path& root, std::string& others, bool& ok) {
  const scenario::started_process p = scenario::start_process({SOILCOL, {}, root / "run", {}});
  const scenario::process_times t = scenario::wait_for({p}).front();
  ok = ok && p.pid > 0 && t.ok;
  others.clear();
  for (const char* f : {"log.txt", "balance.txt", "steady.txt", "steady.tmp"}) {
    others += contents_of(root / "run" / f);
  }
  return t.wall;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(std::atoi(argv[1]), 1) : 5;
  scenario::count_stops();
  bool ok = true, same = true;
  std::printf("soilcol with observation.txt against the same run without, own thread count, "
              "%d interleaved rounds\n", rounds);
  std::printf("%-44s %12s %12s %18s %18s\n", "pair", "without s", "with s", "ratio (median)",
              "(min .. max)");
  for (const pair_case& c : pairs) {
    std::vector<double> without, with, ratio;
    for (int r = 0; r < rounds; ++r) {
      std::string plain_files, observed_files;
      // The order alternates, so that a change in the machine's load touches both alike.
      const bool observed_first = r % 2 == 1;
      double t_without = 0, t_with = 0;
      for (const bool observed : {observed_first, !observed_first}) {
        const fs::path root = make_folder(c, observed);
        const double t = run_once(root, observed ? observed_files : plain_files, ok);
        (observed ? t_with : t_without) = t;
        if (observed && !fs::exists(root / "run/observations.csv")) ok = false;
        fs::remove_all(root);
      }
      same = same && plain_files == observed_files;
      without.push_back(t_without);
      with.push_back(t_with);
      ratio.push_back(t_with / t_without);
    }
    std::printf("%-44s %12.3f %12.3f %17.3fx  (%.3f .. %.3f)\n", c.name, median(without),
                median(with), median(ratio), *std::min_element(ratio.begin(), ratio.end()),
                *std::max_element(ratio.begin(), ratio.end()));
  }
  std::printf("runs %s; the other files %s; %ld stops from outside seen\n",
              ok ? "all ended well" : "FAILED", same ? "the same bytes" : "DIFFER",
              scenario::stops_seen());
  return ok && same ? 0 : 1;
}
