// Runs of the grid tools as whole processes, with standard input given as text or as a file.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "process.hpp"

namespace grid_test {

using test_support::process_result;

inline process_result run_on_text(const std::string& program, std::string input) {
  test_support::process_options options;
  options.input = std::move(input);
  return test_support::run_process(program, options);
}

inline process_result run_on_file(const std::string& program, const std::filesystem::path& input) {
  test_support::process_options options;
  options.input_file = input;
  return test_support::run_process(program, options);
}

}  // namespace grid_test
