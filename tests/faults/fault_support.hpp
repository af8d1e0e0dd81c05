// Shared pieces of the whole-process fault tests: the programs, the run file of a small, short
// soil run, and the peak memory of a run. Lines, failure reports, run folders and folders that
// refuse writes come from the shared test support.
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
using soilcol_test::soil_file_text;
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

// A run of a program with the peak resident size, in KiB, of the program alone.
struct measured_run {
  test_support::process_result result;
  long peak_kib = 0;
};
measured_run run_measured(const fs::path& program, test_support::process_options options);

}  // namespace faults
