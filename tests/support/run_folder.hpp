// A fresh temporary folder laid out as a user lays out a soil run: the run folder, where
// soilcol runs, next to "05_soil" with the soil file.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "process.hpp"
#include "soil_values.hpp"
#include "text_lines.hpp"

namespace soilcol_test {

using test_support::process_result;
using test_support::split_lines;

// The five lines of the run file as text, so that a test can put any text in a line; the
// defaults are a small column and no steps.
struct run_file {
  std::string dz = "0.001", iz = "100", dt = "0.25", tmax = "0", cnt = "1";
};

class run_folder {
 public:
  // Both folders empty.
  run_folder();
  // The same layout inside a folder the test made (for instance a small file system).
  explicit run_folder(const std::filesystem::path& root);
  // With both parameter files written.
  run_folder(const soil_values& soil, const run_file& run, const std::filesystem::path& root = {});
  run_folder(const run_folder&) = delete;
  run_folder& operator=(const run_folder&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path run_dir() const { return root_ / "run"; }

  // Writes the soil file, with a note after each value as users annotate it.
  void write_soil(const soil_values& s) const;
  void write_run(const run_file& r) const;

  // Files named relative to the run folder.
  void write(const std::string& name, const std::string& text) const;
  std::string read(const std::string& name) const;
  std::vector<std::string> lines(const std::string& name) const;
  bool exists(const std::string& name) const;
  // The names of the run folder's entries, and of the entries beside it.
  std::set<std::string> entries() const;
  std::set<std::string> entries_beside() const;

  // Runs the built soilcol, or another program, with the run folder as working directory.
  process_result run_soilcol() const;
  process_result run_program(const std::filesystem::path& program) const;
  // Options that start a program in the run folder.
  test_support::process_options options() const;

 private:
  test_support::temp_folder folder_;
  std::filesystem::path root_;
};

}  // namespace soilcol_test
