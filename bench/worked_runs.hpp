// Runs of the worked example as whole processes, each in a fresh folder that holds a copy of the
// example with the run's step count, and every final profile checked byte for byte against the
// reference profile of its step count.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "process_runs.hpp"

namespace scenario {

// One run of the worked example.
struct run_request {
  std::string program;
  std::vector<std::string> args;
  int steps;
  cpu_list mask = {};
};

struct reading {
  double wall = 0;  // seconds
  double cpu = 0;   // processor seconds
};

reading sum_of(const std::vector<reading>& parts);

// A folder whose run failed or wrote another profile than the reference is kept and named on
// standard error; every other folder is removed once its run is checked.
class worked_runs {
 public:
  // example: the folder that holds 05_soil/parameter.txt and run/parameter.txt.
  explicit worked_runs(std::filesystem::path example) : example_(std::move(example)) {}

  // Runs them at once; with last_after > 0 the last one starts that many seconds after the
  // others. The batch's wall time runs from the first start to the last end. A batch stopped
  // from outside is made again, a few times at most.
  std::vector<reading> together(const std::vector<run_request>& runs, double last_after = 0,
                                double* batch_wall = nullptr);
  reading alone(const run_request& run) { return together({run}).front(); }

  // Runs it and takes its profile as the reference of its step count; false if it failed.
  bool make_reference(const run_request& run);

  int runs() const { return runs_; }
  int failures() const { return failures_; }
  int retaken() const { return retaken_; }  // batches made again after a stop
  int kept_stopped() const { return kept_stopped_; }  // stopped at every try, kept as measured

 private:
  // One try of together(); false if a stop was seen meanwhile.
  bool attempt(const std::vector<run_request>& runs, double last_after, double* batch_wall,
               std::vector<reading>& each);
  std::filesystem::path make_folder(int steps) const;
  void check(const run_request& run, const std::filesystem::path& folder, bool ended_well);

  std::filesystem::path example_;
  std::map<int, std::string> references_;
  int runs_ = 0;
  int failures_ = 0;
  int retaken_ = 0;
  int kept_stopped_ = 0;
};

}  // namespace scenario
