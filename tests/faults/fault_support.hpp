// Shared pieces of the whole-process fault tests: the programs, soil run folders laid out as
// users lay them out, the peak memory of a run, and files and folders that refuse writes even
// to root. Lines, reports and run folders come from the shared test support; the names below
// that only pass them on are kept for the fault tests written against them.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "failure_report.hpp"
#include "process.hpp"
#include "read_only.hpp"
#include "run_folder.hpp"
#include "text_lines.hpp"

namespace faults {

namespace fs = std::filesystem;

extern const fs::path soilcol;
extern const fs::path evapday;
extern const fs::path tenthgrid;
extern const fs::path gridxyz;
extern const fs::path examples;  // the shipped example inputs

using soilcol_test::run_folder;
using soilcol_test::soil_values;
using test_support::failure_report;
using test_support::read_only;
using test_support::report_state;
using test_support::split_lines;
using test_support::unit_named;

// The run file's five lines; the defaults make a small, short run.
struct run_values : soilcol_test::run_file {
  run_values() {
    iz = "20";
    tmax = "20000";
  }
};

// The worked soil file, one value and a note per line.
std::string soil_text();

// A soil run folder holding the worked soil and the given run file.
class soil_run : public run_folder {
 public:
  explicit soil_run(const run_values& r = {}, const fs::path& root = {});

  fs::path dir() const { return run_dir(); }
  test_support::process_result run() const { return run_soilcol(); }
};

inline std::vector<std::string> lines_of(const std::string& text) { return split_lines(text); }

// A failure report: the first line, the unit ("unit 5 (unnamed)"), the last layout when one is
// set (empty: none), and the kind of the latest statement.
std::string report(const std::string& first, const std::string& unit, const std::string& layout,
                   const std::string& kind);

// What a read of standard input that fails writes.
std::string stdin_report(const std::string& first, const std::string& layout);

// A run of a program with the peak resident size, in KiB, of the program alone.
struct measured_run {
  test_support::process_result result;
  long peak_kib = 0;
};
measured_run run_measured(const fs::path& program, test_support::process_options options);

}  // namespace faults
