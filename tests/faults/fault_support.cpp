// The programs, soil run folders and child memory peaks of the fault tests.
#include "fault_support.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace faults {

const fs::path soilcol = SOILCOL_PROGRAM;
const fs::path evapday = EVAPDAY_PROGRAM;
const fs::path tenthgrid = TENTHGRID_PROGRAM;
const fs::path gridxyz = GRIDXYZ_PROGRAM;
const fs::path examples = EXAMPLES_DIR;

namespace {
const fs::path peak_memory_probe = PEAK_MEMORY_PROBE_PROGRAM;
}  // namespace

measured_run run_measured(const fs::path& program, test_support::process_options options) {
  static int counter = 0;
  const fs::path report = fs::temp_directory_path() /
                          ("peak-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
  options.args.insert(options.args.begin(), {report.string(), program.string()});
  measured_run run;
  run.result = test_support::run_process(peak_memory_probe, options);
  std::ifstream(report) >> run.peak_kib;
  fs::remove(report);
  return run;
}

namespace {

// Children that abort must not leave core files in the folders whose entries the tests check.
[[maybe_unused]] const bool no_core_files = [] {
  rlimit none{0, 0};
  return setrlimit(RLIMIT_CORE, &none) == 0;
}();

}  // namespace

}  // namespace faults
