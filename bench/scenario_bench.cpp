// The scenario bench: soilcol's stepping as users run it (idle, several runs at once, a run that
// starts late, beside busy loops, under processor masks) measured as whole processes on the
// worked column, each figure a ratio with its median and range over interleaved rounds, and every
// run's steady.txt compared byte for byte with the plain port's.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "process_runs.hpp"
#include "worked_runs.hpp"

namespace {

using scenario::cpu_list;
using scenario::reading;
using scenario::run_request;
using scenario::sum_of;
using scenario::worked_runs;

// A late run starts this long after the long run, once the long run's threads are at work.
constexpr double late_start_seconds = 0.3;
// The long runs are this many times the rows' steps: the full worked run at the default steps.
constexpr int long_run_factor = 5;
// The neighbour block lengths tried around the default of 48 steps.
constexpr int block_lengths[] = {12, 48, 192};
// The busy loops of the partly loaded machine hold this many processors at most (two thirds of
// them on a smaller machine).
constexpr int partial_loops = 10;

struct settings {
  int steps = 400000;
  int rounds = 3;
  std::set<std::string> only;  // empty: every group
  bool plain_full = false;     // the long runs' reference from the plain port itself
};

run_request plain_port(int steps) { return {SOILCOL_PLAIN, {}, steps}; }

run_request own_choice(int steps, cpu_list mask = {}) { return {SOILCOL, {}, steps, mask}; }

// block 0: soilcol's own block length.
run_request forced(int threads, int steps, cpu_list mask = {}, int block = 0) {
  std::vector<std::string> args{std::to_string(threads)};
  if (block > 0) args.push_back(std::to_string(block));
  return {SOILCOL_FORCED, args, steps, mask};
}

// The round's readings by name.
using readings = std::map<std::string, reading>;

// One figure: a's time over b's (wall time, or processor time).
struct figure {
  std::string label;
  std::string a, b;
  bool cpu = false;
};

// A group of runs made once per round, and the figures read from them.
struct group {
  std::string name;  // for --only
  std::string title;
  int least_processors;
  bool needs_masks;
  bool long_runs;
  std::vector<std::string> needs;  // groups whose readings of the round it uses
  std::function<void(scenario::worked_runs&, readings&)> measure;
  std::vector<figure> figures;
};

// For each (label, reading): how many times faster than the plain port, and processor time.
std::vector<figure> against_plain(const std::vector<std::pair<std::string, std::string>>& rows,
                                  const std::string& plain = "plain") {
  std::vector<figure> figures;
  for (const auto& [label, key] : rows) {
    figures.push_back({plain + " / " + label + " (times faster)", plain, key});
    figures.push_back({"  processor time " + label + " / " + plain, key, plain, true});
  }
  return figures;
}

std::vector<group> all_groups(const cpu_list& cpus, int n, int n_long) {
  const int count = static_cast<int>(cpus.size());
  const std::string all = std::to_string(count);
  const cpu_list last_two(cpus.end() - std::min(count, 2), cpus.end());
  const int loaded = std::min(partial_loops, 2 * count / 3);
  const cpu_list loaded_cpus(cpus.begin(), cpus.begin() + loaded);
  const std::string loaded_text = std::to_string(loaded) + " of " + all;
  char late_chars[32];
  std::snprintf(late_chars, sizeof late_chars, "%.1f s", late_start_seconds);
  const std::string late_text = late_chars;

  std::vector<figure> blocks;
  for (int b : block_lengths) {
    blocks.push_back({"block " + std::to_string(b) + " / own block", "block " + std::to_string(b),
                      "own block"});
  }
  return {
      {"plain", "the plain port, one thread", 1, false, false, {},
       [=](worked_runs& b, readings& r) { r["plain"] = b.alone(plain_port(n)); },
       {}},
      {"idle", "idle machine", 2, false, false, {"plain"},
       [=](worked_runs& b, readings& r) {
         r["1 thread"] = b.alone(forced(1, n));
         r["2 threads"] = b.alone(forced(2, n));
         r["all forced"] = b.alone(forced(count, n));
         r["own"] = b.alone(own_choice(n));
       },
       against_plain({{"1 thread", "1 thread"},
                      {"2 threads", "2 threads"},
                      {"all " + all + " forced", "all forced"},
                      {"own choice", "own"}})},
      {"mask2", "idle machine, soilcol under a mask of 2 processors", 2, true, false, {"plain"},
       [=](worked_runs& b, readings& r) { r["own, mask of 2"] = b.alone(own_choice(n, last_two)); },
       against_plain({{"own choice, mask of 2", "own, mask of 2"}})},
      {"full",
       "idle machine, full run of " + std::to_string(n_long) + " steps (plain x5: the plain " +
           "port's " + std::to_string(n) + "-step time times " + std::to_string(long_run_factor) +
           ")",
       1, false, true, {"plain"},
       [=](worked_runs& b, readings& r) {
         r["own, long"] = b.alone(own_choice(n_long));
         const reading plain = r.at("plain");
         r["plain x5"] = {plain.wall * long_run_factor, plain.cpu * long_run_factor};
       },
       against_plain({{"own choice", "own, long"}}, "plain x5")},
      {"batch", "runs at once, each own choice in its own folder, against one after another", 2,
       false, false, {},
       [=](worked_runs& b, readings& r) {
         std::vector<reading> one_by_one;
         for (int i = 0; i < 5; ++i) one_by_one.push_back(b.alone(own_choice(n)));
         r["3 one by one"] = sum_of({one_by_one.begin(), one_by_one.begin() + 3});
         r["5 one by one"] = sum_of(one_by_one);
         for (int k : {3, 5}) {
           reading batch;
           batch.cpu = sum_of(b.together(std::vector(k, own_choice(n)), 0, &batch.wall)).cpu;
           r[std::to_string(k) + " at once"] = batch;
         }
       },
       {{"3 at once / one after another", "3 at once", "3 one by one"},
        {"  processor time", "3 at once", "3 one by one", true},
        {"5 at once / one after another", "5 at once", "5 one by one"},
        {"  processor time", "5 at once", "5 one by one", true}}},
      {"late", "a run started " + late_text + " after a long run of " + std::to_string(n_long) +
                   " steps, both own choice",
       2, false, true, {},
       [=](worked_runs& b, readings& r) {
         r["long alone"] = b.alone(own_choice(n_long));
         r["late alone"] = b.alone(own_choice(n));
         const std::vector<reading> both =
             b.together({own_choice(n_long), own_choice(n)}, late_start_seconds);
         r["long with late"] = both[0];
         r["late with long"] = both[1];
       },
       {{"late run / its time alone", "late with long", "late alone"},
        {"long run / its time alone", "long with late", "long alone"}}},
      {"loops_all", "a busy loop bound to each of the " + all + " usable processors", 2, true,
       false, {},
       [=](worked_runs& b, readings& r) {
         const scenario::busy_loops loops(cpus);
         r["own, loops on all"] = b.alone(own_choice(n));
         r["1 thread, loops on all"] = b.alone(forced(1, n));
       },
       {{"own choice / 1 thread", "own, loops on all", "1 thread, loops on all"}}},
      {"loops_part", "busy loops bound to " + loaded_text + " processors", 3, true, false, {},
       [=](worked_runs& b, readings& r) {
         const scenario::busy_loops loops(loaded_cpus);
         r["own, loops on part"] = b.alone(own_choice(n));
         r["2 threads, loops on part"] = b.alone(forced(2, n));
       },
       {{"own choice / 2 threads", "own, loops on part", "2 threads, loops on part"}}},
      {"two_procs", "a mask of 2 processors, a busy loop bound to one of them", 2, true, false, {},
       [=](worked_runs& b, readings& r) {
         {
           const scenario::busy_loops loop({last_two.front()});
           r["own, 2 processors, 1 loop"] = b.alone(own_choice(n, last_two));
         }
         r["1 thread, 1 idle processor"] = b.alone(forced(1, n, {last_two.back()}));
       },
       {{"own choice / 1 thread on an idle processor (mask of 1)", "own, 2 processors, 1 loop",
         "1 thread, 1 idle processor"}}},
      {"blocks", "idle machine, all " + all + " threads forced, forced neighbour blocks", 2, false,
       false, {},
       [=](worked_runs& b, readings& r) {
         r["own block"] = b.alone(forced(count, n));
         for (int k : block_lengths) {
           r["block " + std::to_string(k)] = b.alone(forced(count, n, {}, k));
         }
       },
       blocks},
  };
}

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) / 2;
}

std::string processor_model() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos) {
      return line.substr(line.find_first_not_of(" \t", line.find(':') + 1));
    }
  }
  return "model not known";
}

double load_now() {
  double load[1] = {-1};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

void print_figures(const group& g, const std::vector<readings>& rounds) {
  std::printf("\n%s\n", g.title.c_str());
  for (const figure& f : g.figures) {
    std::vector<double> ratios, a, b;
    for (const readings& r : rounds) {
      const reading ra = r.at(f.a), rb = r.at(f.b);
      a.push_back(f.cpu ? ra.cpu : ra.wall);
      b.push_back(f.cpu ? rb.cpu : rb.wall);
      ratios.push_back(a.back() / b.back());
    }
    std::printf("  %-58s %7.2fx (%6.2f .. %6.2f) %8.2f s / %7.2f s\n", f.label.c_str(),
                median_of(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), median_of(a), median_of(b));
  }
}

bool parse(int argc, char** argv, settings& s) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](const char* flag) {
      return arg.rfind(flag, 0) == 0 ? arg.substr(std::string(flag).size()) : std::string();
    };
    if (!value("--steps=").empty()) {
      s.steps = std::atoi(value("--steps=").c_str());
    } else if (!value("--rounds=").empty()) {
      s.rounds = std::atoi(value("--rounds=").c_str());
    } else if (!value("--only=").empty()) {
      std::istringstream names(value("--only="));
      for (std::string name; std::getline(names, name, ',');) s.only.insert(name);
    } else if (arg == "--plain-full") {
      s.plain_full = true;
    } else {
      return false;
    }
  }
  return s.steps > 0 && s.steps <= 2000000000 / long_run_factor && s.rounds > 0;
}

// The groups asked for (all with an empty list) and those they need, less what this machine
// cannot run, which goes to skipped; an unknown name is left in unknown.
std::vector<group> chosen_groups(std::vector<group> groups, const std::set<std::string>& only,
                                 std::size_t processors, std::vector<std::string>& skipped,
                                 std::set<std::string>& unknown) {
  unknown = only;
  std::set<std::string> chosen;
  for (const group& g : groups) {
    if (only.empty() || unknown.erase(g.name) > 0) chosen.insert(g.name);
  }
  for (const group& g : groups) {
    if (chosen.count(g.name) > 0) chosen.insert(g.needs.begin(), g.needs.end());
  }
  std::vector<group> used;
  for (group& g : groups) {
    if (chosen.count(g.name) == 0) continue;
    if (processors < static_cast<std::size_t>(g.least_processors)) {
      skipped.push_back(g.name + " (needs " + std::to_string(g.least_processors) +
                        " usable processors)");
    } else if (g.needs_masks && !scenario::masks_supported()) {
      skipped.push_back(g.name + " (needs processor masks)");
    } else {
      used.push_back(std::move(g));
    }
  }
  return used;
}

// The reference profiles, before any measurement: the plain port's, and for the long runs either
// the plain port's or that of soilcol on one thread once its profile at the rows' steps is shown
// equal to the plain one. Returns what the long runs are compared with; false in ok if a
// reference could not be made.
std::string make_references(worked_runs& b, const settings& s, bool long_runs, bool& ok) {
  ok = b.make_reference(plain_port(s.steps));
  if (!ok || !long_runs) return "none needed";
  const int n_long = s.steps * long_run_factor;
  if (s.plain_full) {
    ok = b.make_reference(plain_port(n_long));
    return "the plain port's";
  }
  const int failures = b.failures();
  b.alone(forced(1, s.steps));
  ok = b.failures() == failures && b.make_reference(forced(1, n_long));
  return "soilcol forced to 1 thread (its " + std::to_string(s.steps) +
         "-step profile equals the plain port's)";
}

constexpr const char* usage =
    "usage: scenario_bench [--steps=N] [--rounds=R] [--only=GROUP,...] [--plain-full]\n"
    "groups: plain idle mask2 full batch late loops_all loops_part two_procs blocks\n"
    "--plain-full: the long runs' reference profile from the plain port itself\n"
    "the figures go to standard output, the progress of the rounds to standard error\n";

}  // namespace

int main(int argc, char** argv) {
  settings s;
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(usage, stdout);
    return 0;
  }
  if (!parse(argc, argv, s)) {
    std::fputs(usage, stderr);
    return 2;
  }
  const cpu_list cpus = scenario::usable_processors();
  const int n_long = s.steps * long_run_factor;

  std::vector<std::string> skipped;
  std::set<std::string> unknown;
  const std::vector<group> used = chosen_groups(all_groups(cpus, s.steps, n_long), s.only,
                                                cpus.size(), skipped, unknown);
  if (!unknown.empty()) {
    std::fprintf(stderr, "no group named %s\n", unknown.begin()->c_str());
    return 2;
  }
  const bool long_runs =
      std::any_of(used.begin(), used.end(), [](const group& g) { return g.long_runs; });

  scenario::count_stops();
  const double load_before = load_now();
  worked_runs b(EXAMPLES_DIR "/soilcol");
  bool references = false;
  const std::string long_reference = make_references(b, s, long_runs, references);
  if (!references) return 1;

  std::vector<readings> rounds(static_cast<std::size_t>(s.rounds));
  double load_low = load_before, load_high = load_before;
  for (int r = 0; r < s.rounds; ++r) {
    for (const group& g : used) {
      const double load = load_now();
      load_low = std::min(load_low, load);
      load_high = std::max(load_high, load);
      const auto began = scenario::wall_clock::now();
      g.measure(b, rounds[static_cast<std::size_t>(r)]);
      std::fprintf(stderr, "round %d of %d: %s, %.1f s\n", r + 1, s.rounds, g.name.c_str(),
                   std::chrono::duration<double>(scenario::wall_clock::now() - began).count());
    }
  }

  std::printf("scenario bench: soilcol as whole processes on the worked column\n");
  std::printf("machine: usable processors %zu, %s\n", cpus.size(), processor_model().c_str());
  std::printf("load average (1 min): %.2f before, %.2f after, %.2f .. %.2f at the groups' starts\n",
              load_before, load_now(), load_low, load_high);
  std::printf("steps: %d (long runs %d), rounds: %d, interleaved\n", s.steps, n_long, s.rounds);
  std::printf("profiles: %s (%d runs); the long runs' reference: %s\n",
              b.failures() == 0 ? "all equal to the plain port's" : "SOME DIFFER OR FAILED",
              b.runs(), long_reference.c_str());
  std::printf("stopped from outside: %d batches made again, %d kept as measured\n", b.retaken(),
              b.kept_stopped());
  for (const std::string& why : skipped) std::printf("skipped: %s\n", why.c_str());
  std::printf("\n  %-58s %8s %16s %10s   %7s\n", "figure (a / b)", "median", "(min .. max)",
              "median a", "b");
  for (const group& g : used) {
    if (!g.figures.empty()) print_figures(g, rounds);
  }
  return b.failures() == 0 ? 0 : 1;
}
