// Hooks for test harnesses and fuzzers only: no program includes this header.
#pragma once

#include <cstdio>
#include <string>

namespace recio::testing {

// What fail_run was given, seen by a harness instead of the end of the process.
struct run_failure {
  int number;
  std::string label;
  std::string own_line = {};  // the program's own line of the report, if it gave one
};

// While one of these lives, the layer's failure handler throws run_failure instead of the
// report and the abort; the statement in progress is left through its guard, which clears its
// mark. The layout limit ("format too complicated:") throws a run_failure with number 0 and
// label "format too complicated".
class failure_capture {
 public:
  failure_capture();
  ~failure_capture();
  failure_capture(const failure_capture&) = delete;
  failure_capture& operator=(const failure_capture&) = delete;
};

// Initialises the layer as start-up does (units 0, 5 and 6 on the standard streams) without
// installing signal handlers or registering the exit closing. Closes whatever was connected
// before, so every test starts from a fresh unit table.
void start_layer();

// Connects a unit to a stream the harness owns (for instance from fmemopen), unnamed, like a
// preconnected unit: reading if last_write is false, writing otherwise. The layer never closes it.
void attach_stream(int unit, std::FILE* stream, bool last_write);

// Closes every unit, as the end of a run does, so that a harness can start again.
void close_all();

}  // namespace recio::testing
