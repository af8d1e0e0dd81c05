// Whole processes for the scenario bench: started in a folder, optionally under a processor mask,
// timed by the wall clock and by the processor time the system accounts to them; and busy loops
// that hold processors while other processes run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace scenario {

using wall_clock = std::chrono::steady_clock;

// Processor numbers; an empty list leaves a process the mask it inherits.
using cpu_list = std::vector<int>;

// Whether this system lets a process be bound to processors (where not, masks are ignored).
bool masks_supported();

// The processors this process may run on, in increasing order.
cpu_list usable_processors();

struct process_request {
  std::string program;            // path of the executable
  std::vector<std::string> args;  // the arguments after the program's name
  std::filesystem::path folder;   // the working folder; standard error goes to stderr.txt there
  cpu_list mask;                  // set in the child before the program starts
};

struct started_process {
  pid_t pid = -1;  // -1: it could not be started
  wall_clock::time_point start;
};

struct process_times {
  double wall = 0;  // seconds from its start to its end
  double cpu = 0;   // user and system seconds of the process and the children it waited for
  bool ok = false;  // it ended with status 0
  wall_clock::time_point end;
};

// A shared machine may stop processes from outside (a stop signal) and let them go on later;
// such a wall time measures the stop. The bench counts the times it was continued, and the
// stops of the children it waits for.
void count_stops();
long stops_seen();

started_process start_process(const process_request& request);

// Waits until every one of them has ended; the times are in the order of the list. A child that
// is stopped meanwhile adds to stops_seen().
std::vector<process_times> wait_for(const std::vector<started_process>& runs);

// Child processes that spin until this object goes, one for each entry, each bound to that
// processor where masks are supported.
class busy_loops {
 public:
  explicit busy_loops(const cpu_list& cpus);
  ~busy_loops();
  busy_loops(const busy_loops&) = delete;
  busy_loops& operator=(const busy_loops&) = delete;

 private:
  std::vector<pid_t> pids_;
};

}  // namespace scenario
