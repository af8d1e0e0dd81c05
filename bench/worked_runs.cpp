// The worked example's run folders, the runs in them and the check of their profiles.
#include "worked_runs.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "file_text.hpp"

namespace scenario {

namespace fs = std::filesystem;

namespace {

// A batch stopped from outside this many times in a row is kept as it was measured.
constexpr int tries_after_stops = 5;

using bench::contents_of;

// The run file with tmax, its fourth value, set to steps; the note after the value stays where
// it was unless the value needs its room.
std::string with_steps(const std::string& run_file, int steps) {
  std::istringstream in(run_file);
  std::string out, line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (n == 4) {
      const std::size_t begin = line.find_first_not_of(" \t");
      // Without a blank behind the value the search finds nothing, and min turns that into the
      // line's length. The note is then empty and the value is written without padding.
      const std::size_t end = std::min(line.find_first_of(" \t", begin), line.size());
      const std::size_t note = std::min(line.find_first_not_of(" \t", end), line.size());
      std::string value = std::to_string(steps);
      // In \"  1000   note\" the value begins at 2 and the note at 9, so 50000 is padded to 7
      // characters and the note stays at 9. An eight-digit value is padded to 9, which keeps one
      // blank and moves the note to 11.
      if (note < line.size()) value.resize(std::max(note - begin, value.size() + 1), ' ');
      line = line.substr(0, begin) + value + line.substr(note);
    }
    out += line + '\n';
  }
  return out;
}

std::string describe(const run_request& run) {
  std::string text = fs::path(run.program).filename().string();
  for (const std::string& a : run.args) text += ' ' + a;
  text += ", " + std::to_string(run.steps) + " steps";
  if (!run.mask.empty()) text += ", mask of " + std::to_string(run.mask.size());
  return text;
}

}  // namespace

reading sum_of(const std::vector<reading>& parts) {
  reading sum;
  // The wall times are added as well, so for runs that overlapped the sum is more than the time
  // that passed.
  for (const reading& r : parts) {
    sum.wall += r.wall;
    sum.cpu += r.cpu;
  }
  return sum;
}

std::vector<reading> worked_runs::together(const std::vector<run_request>& runs, double last_after,
                                           double* batch_wall) {
  std::vector<reading> each;
  // If all five tries are stopped, four count as retaken and the fifth as kept, and its readings
  // are returned. The list must not be empty, since the first run is used for the message and for
  // the start time.
  for (int tries = 1; !attempt(runs, last_after, batch_wall, each); ++tries) {
    if (tries == tries_after_stops) {
      ++kept_stopped_;
      break;
    }
    ++retaken_;
    std::fprintf(stderr, "stopped from outside: made again (%s)\n", describe(runs[0]).c_str());
  }
  return each;
}

bool worked_runs::attempt(const std::vector<run_request>& runs, double last_after,
                          double* batch_wall, std::vector<reading>& each) {
  // The count is taken before the folders are made and compared after the checks, so a stop
  // anywhere in between makes the attempt return false.
  const long stops = stops_seen();
  std::vector<fs::path> folders;
  std::vector<started_process> started;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    folders.push_back(make_folder(runs[i].steps));
    // Only the last of two or more runs is held back. Its folder is made before the wait, so the
    // copying comes on top of the delay.
    if (last_after > 0 && i > 0 && i + 1 == runs.size()) {
      std::this_thread::sleep_for(std::chrono::duration<double>(last_after));
    }
    started.push_back(
        start_process({runs[i].program, runs[i].args, folders.back() / "run", runs[i].mask}));
  }
  const std::vector<process_times> times = wait_for(started);
  // Readings of an attempt that was stopped are dropped here, so the caller sees those of the last
  // attempt alone.
  each.clear();
  wall_clock::time_point last_end = started.front().start;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // Checking waits until all runs have ended, so that reading and deleting files does not
    // disturb a run being measured.
    check(runs[i], folders[i], started[i].pid > 0 && times[i].ok);
    each.push_back({times[i].wall, times[i].cpu});
    last_end = std::max(last_end, times[i].end);
  }
  if (batch_wall != nullptr) {
    *batch_wall = std::chrono::duration<double>(last_end - started.front().start).count();
  }
  return stops_seen() == stops;
}

bool worked_runs::make_reference(const run_request& run) {
  const fs::path folder = make_folder(run.steps);
  const started_process p = start_process({run.program, run.args, folder / "run", run.mask});
  const process_times t = wait_for({p}).front();
  if (p.pid <= 0 || !t.ok) {
    std::fprintf(stderr, "the reference run (%s) failed: see %s\n", describe(run).c_str(),
                 folder.c_str());
    return false;
  }
  // The profile is kept under its step count, and check compares a run only with the reference of
  // the same count. It has to be read before the folder is removed.
  references_[run.steps] = contents_of(folder / "run" / "steady.txt");
  fs::remove_all(folder);
  return true;
}

fs::path worked_runs::make_folder(int steps) const {
  // mkdtemp replaces the six X in place, so the name must be a modifiable string, and afterwards
  // it holds the real path.
  std::string name = (fs::temp_directory_path() / "scenario_bench_XXXXXX").string();
  if (mkdtemp(name.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  const fs::path folder(name);
  fs::create_directories(folder / "05_soil");
  fs::create_directories(folder / "run");
  fs::copy_file(example_ / "05_soil" / "parameter.txt", folder / "05_soil" / "parameter.txt");
  // The temporary stream is closed at the end of this statement, so the file is complete before a
  // program is started in the folder.
  std::ofstream(folder / "run" / "parameter.txt", std::ios::binary)
      << with_steps(contents_of(example_ / "run" / "parameter.txt"), steps);
  return folder;
}

void worked_runs::check(const run_request& run, const fs::path& folder, bool ended_well) {
  ++runs_;
  const auto reference = references_.find(run.steps);
  const char* fault = nullptr;
  // The order matters: a run that failed is reported as such and not as a differing profile, and
  // the reference is used only once it is known to exist.
  if (!ended_well) {
    fault = "did not end normally";
  } else if (reference == references_.end()) {
    fault = "has no reference profile";
  } else if (contents_of(folder / "run" / "steady.txt") != reference->second) {
    fault = "wrote a steady.txt that differs from the reference";
  }
  if (fault == nullptr) {
    // Only the folder of a run that passed is removed; a faulty one stays so that its files can be
    // looked at.
    fs::remove_all(folder);
    return;
  }
  ++failures_;
  std::fprintf(stderr, "%s %s: kept in %s\n", describe(run).c_str(), fault, folder.c_str());
}

}  // namespace scenario
