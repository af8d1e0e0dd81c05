// Times each lane path on one thread side by side with the plain port, on the worked
// parameter set (one exponential a face) and on the same soil with a != b (two), and checks that
// every one leaves the plain port's bits in every node and face.
// Then times the start-up check that confirms a lane path for a run, against the check of
// earlier versions (the same arguments in the same numbers), side by side.
//
//   kernel_bench [--steps=N] [--rounds=R] [--only=KERNEL]
//
// N defaults to 2000 and R to 7; --only=avx2 (or portable, avx512) times that path alone
// beside the plain port, for a profiler.
//
// The runs are interleaved round by round, so that a change of load on the machine falls on every
// path alike; each figure is the median of the rounds, with the fastest and slowest.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lanes/exp_table.hpp"
#include "model/face_flux.hpp"
#include "lanes/lane_choice.hpp"
#include "plain_stepping.hpp"
#include "threads/stepping.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

struct column_state {
  std::vector<double> th, q;
};

struct spread {
  double median, fastest, slowest;
};

spread spread_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return {median, v.front(), v.back()};
}

double seconds_of(const std::function<void()>& f) {
  const auto begin = clock_type::now();
  f();
  return std::chrono::duration<double>(clock_type::now() - begin).count();
}

bool same_bits(const column_state& a, const column_state& b) {
  return std::memcmp(a.th.data(), b.th.data(), a.th.size() * sizeof(double)) == 0 &&
         std::memcmp(a.q.data() + 1, b.q.data() + 1, (a.q.size() - 1) * sizeof(double)) == 0;
}

const char* name_of(soilcol::lane_path k) {
  switch (k) {
    case soilcol::lane_path::best: return "best";
    case soilcol::lane_path::avx512: return "avx512";
    case soilcol::lane_path::avx2: return "avx2";
    case soilcol::lane_path::portable: return "portable";
  }
  return "?";
}

// The check made before this version: 2^17 arguments over [-40, 0] and over [-700, 700], 2^14
// next to 0 once per process; 2^14 over each exponent's range per run.
bool earlier_check(const soilcol::built_path& path, const soilcol::step_consts& c) {
  bool ok = soilcol::exp_agrees(path, -40.0, 0.0, 1 << 17) &&
            soilcol::exp_agrees(path, -700.0, 700.0, 1 << 17) &&
            soilcol::exp_agrees(path, -0x1p-20, 0x1p-20, 1 << 14);
  for (double e : {c.a, c.b}) {
    ok = ok && soilcol::exp_agrees(path, std::min(0.0, -e), std::max(0.0, -e), 1 << 14);
  }
  return ok;
}

bool current_check(const soilcol::built_path& path, const soilcol::step_consts& c) {
  return soilcol::path_agrees_for_run(path, c) && soilcol::path_agrees_everywhere(path);
}

}  // namespace

int main(int argc, char** argv) {
  int steps = 2000;
  int rounds = 7;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--only=", 7) == 0) only = argv[i] + 7;
    if (std::strncmp(argv[i], "--steps=", 8) == 0) steps = std::atoi(argv[i] + 8);
    if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::max(1, std::atoi(argv[i] + 9));
  }
  const plain::worked_column col = plain::worked();
  const soilcol::step_consts consts = soilcol::make_step_consts(col.p);

  // The table of the lane exponential is built once per process, on first use.
  const double table_seconds = seconds_of([] { (void)soilcol::exp2_fractions(); });

  // The worked soil, whose two exponents are the same number (one exponential a face), and the
  // same soil with a drier anchor for d, so that a != b (two exponentials a face).
  struct soil_row {
    const char* name;
    soilcol::column_params p;
  };
  soilcol::column_params unequal = col.p;
  unequal.b = std::log(col.p.d0 / 3.0e-10) / (1.0 - col.th0 / col.p.thmax);
  const soil_row soils[] = {{"worked soil, a = b: one exponential a face", col.p},
                            {"a != b (d anchored at 3.0E-10): two exponentials a face", unequal}};

  // The paths to time: the portable loops, and each lane path this processor runs.
  std::vector<soilcol::lane_path> timed;
  if (only.empty() || only == "portable") timed.push_back(soilcol::lane_path::portable);
  std::vector<std::string> missing;
  for (const soilcol::built_path& path : soilcol::built_paths()) {
    if (!only.empty() && only != path.name) continue;
    if (path.runs_here()) {
      timed.push_back(path.choice);
    } else {
      missing.push_back(path.name);
    }
  }

  bool all_equal = true;
  for (const soil_row& soil : soils) {
    column_state start{std::vector<double>(col.iz + 1), std::vector<double>(col.iz + 2, 0.0)};
    plain::start_profile(soil.p, col.th0, col.iz, start.th);
    column_state reference = start;
    std::vector<double> plain_times;
    std::vector<std::vector<double>> path_times(timed.size());
    bool equal = true;
    for (int r = 0; r < rounds; ++r) {
      column_state s = start;
      plain_times.push_back(
          seconds_of([&] { plain::step_column(soil.p, col.iz, steps, s.th, s.q); }));
      if (r == 0) reference = s;
      for (std::size_t k = 0; k < timed.size(); ++k) {
        column_state t = start;
        path_times[k].push_back(seconds_of([&] {
          soilcol::step_column(soil.p, col.iz, steps, t.th, t.q, {},
                               {.threads = 1, .lanes = timed[k]});
        }));
        if (!same_bits(t, reference)) equal = false;
      }
    }
    all_equal = all_equal && equal;

    const double faces = static_cast<double>(col.iz) * steps;
    const spread plain_spread = spread_of(plain_times);
    std::printf("%s\nworked column, iz %d, %d steps, one thread, %d rounds; profiles and fluxes %s\n",
                soil.name, col.iz, steps, rounds,
                equal ? "equal to the plain port bit for bit" : "DIFFER");
    std::printf("%-10s %10s %18s %10s\n", "kernel", "ns/face", "(fastest..slowest)", "vs plain");
    auto row = [&](const char* name, const spread& s) {
      std::printf("%-10s %10.3f %8.3f..%-8.3f %9.2fx\n", name, s.median * 1e9 / faces,
                  s.fastest * 1e9 / faces, s.slowest * 1e9 / faces, plain_spread.median / s.median);
    };
    row("plain", plain_spread);
    for (std::size_t k = 0; k < timed.size(); ++k) {
      row(name_of(timed[k]), spread_of(path_times[k]));
    }
    for (const std::string& m : missing) {
      std::printf("%-10s not run: this processor lacks it\n", m.c_str());
    }
    std::printf("\n");
  }

  // The start-up check, earlier and current, for each lane path that runs here.
  std::printf("start-up check of a lane path, %d rounds (the exp table, built once per process "
              "before either, took %.3f ms)\n",
              rounds * 4, table_seconds * 1e3);
  std::printf("%-10s %-10s %10s %20s %10s\n", "path", "check", "ms", "(fastest..slowest)",
              "earlier/now");
  for (const soilcol::built_path& path : soilcol::built_paths()) {
    if (!path.runs_here()) continue;
    std::vector<double> earlier, now;
    bool earlier_ok = true, now_ok = true;
    for (int r = 0; r < rounds * 4; ++r) {
      earlier.push_back(seconds_of([&] { earlier_ok = earlier_check(path, consts) && earlier_ok; }));
      now.push_back(seconds_of([&] { now_ok = current_check(path, consts) && now_ok; }));
    }
    const spread e = spread_of(earlier), n = spread_of(now);
    std::printf("%-10s %-10s %10.3f %9.3f..%-9.3f\n", path.name, earlier_ok ? "earlier" : "earlier!",
                e.median * 1e3, e.fastest * 1e3, e.slowest * 1e3);
    std::printf("%-10s %-10s %10.3f %9.3f..%-9.3f %9.1fx\n", path.name, now_ok ? "now" : "now!",
                n.median * 1e3, n.fastest * 1e3, n.slowest * 1e3, e.median / n.median);
    if (!earlier_ok || !now_ok) all_equal = false;
  }
  return all_equal ? 0 : 1;
}
