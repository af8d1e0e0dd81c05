// Soil run folders, lines, child memory peaks and read-only files for the fault tests.
#include "fault_support.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace faults {

const fs::path soilcol = SOILCOL_BINARY;
const fs::path evapday = EVAPDAY_BINARY;
const fs::path tenthgrid = TENTHGRID_BINARY;
const fs::path gridxyz = GRIDXYZ_BINARY;
const fs::path examples = EXAMPLES_DIR;

namespace {
const fs::path peak_memory_probe = PEAK_MEMORY_PROBE;
}  // namespace

std::string soil_text() {
  return "1.0E-8      r0     reference flux\n"
         "0.05        thmin  lower end of the scaled water content\n"
         "0.40        thmax  water content at saturation\n"
         "0.10        th0    anchor water content\n"
         "1.0E-5      kv     conductivity at saturation\n"
         "1.0E-6      d0     diffusivity at saturation\n"
         "1.0E-9      dth0   diffusivity anchor\n"
         "1.0         p      inflow through the top is p*r0\n";
}

soil_run::soil_run(const run_values& r, const fs::path& root) : run_folder(root) {
  write("../05_soil/parameter.txt", soil_text());
  write_run(r);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string report(const std::string& first, const std::string& unit, const std::string& layout,
                   const std::string& kind) {
  std::string text = first + "\napparent state: " + unit + "\n";
  if (!layout.empty()) text += "last format: " + layout + "\n";
  return text + "lately " + kind + " IO\n";
}

std::string stdin_report(const std::string& first, const std::string& layout) {
  return report(first, "unit 5 (unnamed)", layout, "reading sequential formatted external");
}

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
