// Shared pieces of the whole-process fault tests: the programs, soil run folders laid out as
// users lay them out, the lines of a file, the peak memory of a run, and files and folders
// that refuse writes even to root.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "process.hpp"
#include "read_only.hpp"

namespace faults {

namespace fs = std::filesystem;

extern const fs::path soilcol;
extern const fs::path evapday;
extern const fs::path tenthgrid;
extern const fs::path gridxyz;
extern const fs::path examples;  // the shipped example inputs

// The run file's five lines; the defaults make a small, short run.
struct run_values {
  std::string dz = "0.001", iz = "20", dt = "0.25", tmax = "20000", cnt = "1";
};

// The worked soil file of the examples, one value and a note per line.
std::string soil_text();
std::string run_text(const run_values& r);

// Lays out root/05_soil/parameter.txt and the run folder root/run with its parameter.txt.
void lay_out_soil_run(const fs::path& root, const run_values& r);

// A temporary folder holding "05_soil/parameter.txt" and the run folder "run" beside it, where
// soilcol runs.
class soil_run {
 public:
  explicit soil_run(const run_values& r = {});
  soil_run(const soil_run&) = delete;
  soil_run& operator=(const soil_run&) = delete;

  const fs::path& root() const { return folder_.path(); }
  fs::path dir() const { return root() / "run"; }

  // Names relative to the run folder.
  void write(const std::string& name, const std::string& text) const;
  std::string read(const std::string& name) const;
  // What the run folder holds: the names of its entries.
  std::set<std::string> entries() const;

  test_support::process_options options() const;
  test_support::process_result run() const;

 private:
  test_support::temp_folder folder_;
};

std::vector<std::string> lines_of(const std::string& text);

// A failure report as the layer writes it: the first line, the unit ("unit 5 (unnamed)"), the
// last layout when one is set (empty: none), and the kind of the latest statement.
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

using test_support::read_only;

}  // namespace faults
