// The three filter programs on the layer against plain C stdio filters of the same bytes
// (tenthgrid_stdio, gridxyz_stdio, evapday_stdio), each run as a whole process with standard
// input from a file and standard output to a file, and evapday again with its input through a
// pipe that cat fills. The outputs are compared before timing.
//
//   filter_bench [benchmark flags]    (defaults: 9 repetitions, randomly interleaved)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "file_text.hpp"
#include "ratio_table.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Years of the example season that the evapday input repeats, so that the run is long enough
// to time and not only its start-up, and short enough that its totals fit their fields.
constexpr int evapday_years = 12;

using bench::contents_of;
using bench::write_file;

// Waits for a spawned child up to the deadline; a child still running then is killed. True when
// it exited with status 0.
bool wait_for(pid_t pid, const timespec& start, double limit_seconds) {
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0) return false;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if ((now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) * 1e-9 > limit_seconds) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);  // it was killed: this wait ends at once
      return false;
    }
    const timespec pause{0, 200'000};
    nanosleep(&pause, nullptr);
  }
}

// Spawns argv[0] with the given descriptors on standard input and output; -1 when it failed.
pid_t spawn(char* const argv[], int in, int out, int close_too) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  if (close_too >= 0) posix_spawn_file_actions_addclose(&actions, close_too);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// How a run's standard input reaches it: the file itself, or a pipe that cat fills from it.
enum class feed { file, pipe };

// Runs program < input > output (or cat input | program > output) and answers whether every
// process exited with status 0; a run that takes longer than the limit is killed and fails.
bool run(const std::string& program, const fs::path& input, const fs::path& output,
         feed how = feed::file, double limit_seconds = 60) {
  const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int file = open(input.c_str(), O_RDONLY | O_CLOEXEC);
  int ends[2] = {-1, -1};
  if (out < 0 || file < 0 || (how == feed::pipe && pipe2(ends, O_CLOEXEC) != 0)) {
    for (int fd : {out, file, ends[0], ends[1]}) {
      if (fd >= 0) close(fd);
    }
    return false;
  }
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  char* cat_argv[] = {const_cast<char*>("/bin/cat"), nullptr};
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const pid_t cat = how == feed::pipe ? spawn(cat_argv, file, ends[1], -1) : 0;
  const pid_t pid = spawn(argv, how == feed::pipe ? ends[0] : file, out, -1);
  for (int fd : {out, file, ends[0], ends[1]}) {
    if (fd >= 0) close(fd);
  }
  bool ok = cat >= 0 && pid >= 0;
  if (pid >= 0) ok = wait_for(pid, start, limit_seconds) && ok;
  if (cat > 0) ok = wait_for(cat, start, limit_seconds) && ok;
  return ok;
}

struct filter {
  std::string name;
  std::string layer_program;
  std::string stdio_program;
  fs::path input;
};

struct setup {
  fs::path folder;
  std::vector<filter> filters;
  bool all_equal = true;
};
setup the_setup;

// The evapday input: the example season's site line with the day count of the repeated years,
// then its day lines that many times.
std::string evapday_input() {
  std::istringstream season(contents_of(fs::path(EXAMPLES_DIR) / "evapday" / "season.txt"));
  std::string site;
  std::getline(season, site);
  std::string days_text, line;
  int days = 0;
  while (std::getline(season, line)) {
    days_text += line + '\n';
    ++days;
  }
  std::istringstream site_values(site);
  std::string alb, scale, lat, z;
  site_values >> alb >> scale >> lat >> z;
  std::string text = alb + " " + scale + " " + lat + " " + z + " " + std::to_string(days * evapday_years) + "\n";
  for (int y = 0; y < evapday_years; ++y) text += days_text;
  return text;
}

void prepare() {
  char pattern[] = "/tmp/filter_bench.XXXXXX";
  the_setup.folder = mkdtemp(pattern);
  const fs::path& f = the_setup.folder;
  fs::copy_file(fs::path(EXAMPLES_DIR) / "grid" / "tenths.txt", f / "tenths.txt");
  // gridxyz reads what tenthgrid writes.
  if (!run(TENTHGRID, f / "tenths.txt", f / "grid.txt")) the_setup.all_equal = false;
  write_file(f / "days.txt", evapday_input());
  the_setup.filters = {
      {"tenthgrid", TENTHGRID, TENTHGRID_STDIO, f / "tenths.txt"},
      {"gridxyz", GRIDXYZ, GRIDXYZ_STDIO, f / "grid.txt"},
      {"evapday", EVAPDAY, EVAPDAY_STDIO, f / "days.txt"},
  };
  for (const filter& x : the_setup.filters) {
    const bool ran = run(x.layer_program, x.input, f / (x.name + ".layer.out")) &&
                     run(x.stdio_program, x.input, f / (x.name + ".stdio.out"));
    const std::string a = contents_of(f / (x.name + ".layer.out"));
    const bool same = ran && !a.empty() && a == contents_of(f / (x.name + ".stdio.out"));
    std::printf("%-10s %8zu bytes out: %s\n", x.name.c_str(), a.size(),
                same ? "layer and stdio filter write the same bytes" : "OUTPUTS DIFFER");
    the_setup.all_equal = the_setup.all_equal && same;
  }
  const filter& days = the_setup.filters.back();
  const bool piped = run(days.layer_program, days.input, f / "piped.out", feed::pipe) &&
                     contents_of(f / "piped.out") == contents_of(f / "evapday.layer.out");
  std::printf("evapday through a pipe: %s\n", piped ? "the same bytes" : "OUTPUTS DIFFER");
  the_setup.all_equal = the_setup.all_equal && piped;
}

void bench_run(benchmark::State& state, std::string program, fs::path input, feed how) {
  const fs::path output = the_setup.folder / "timed.out";
  for (auto _ : state) {
    if (!run(program, input, output, how)) {
      state.SkipWithError("the run failed");
      break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=9";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string min_time = "--benchmark_min_time=0.3";
  args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), min_time.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());

  prepare();
  std::vector<bench_support::ratio_row> table;
  for (const filter& x : the_setup.filters) {
    benchmark::RegisterBenchmark((x.name + "/layer").c_str(), bench_run, x.layer_program, x.input,
                                 feed::file)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((x.name + "/stdio").c_str(), bench_run, x.stdio_program, x.input,
                                 feed::file)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    table.push_back({x.name + "/layer", x.name + "/stdio"});
  }
  // The evapday runs again with their input through a pipe: reading must not cost more there
  // than cat and the pipe cost the stdio filter.
  const filter& days = the_setup.filters.back();
  for (const auto& [name, program] : {std::pair{std::string("evapday/layer"), days.layer_program},
                                      std::pair{std::string("evapday/stdio"), days.stdio_program}}) {
    benchmark::RegisterBenchmark((name + " through a pipe").c_str(), bench_run, program, days.input,
                                 feed::pipe)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    table.push_back({name + " through a pipe", name});
  }
  table.push_back({"evapday/layer through a pipe", "evapday/stdio through a pipe"});
  bench_support::ratio_reporter reporter(table, {}, "run (whole process)", true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fs::remove_all(the_setup.folder);
  return the_setup.all_equal ? 0 : 1;
}
