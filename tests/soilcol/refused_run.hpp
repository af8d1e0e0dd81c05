// A run file that soilcol refuses, run in a folder that holds the outputs of an earlier run: the
// refusal is one line on standard error and an abort, and every file stays as it was.
#pragma once

#include <csignal>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "run_folder.hpp"

namespace soilcol_test {

// inputs: further files of the run folder (an observation file, a top-flux series), kept as
// they are too.
inline void expect_refused(const soil_values& soil, const run_file& run, const std::string& err,
                           const std::map<std::string, std::string>& inputs = {}) {
  run_folder folder;
  folder.write_soil(soil);
  folder.write_run(run);
  std::map<std::string, std::string> before = {
      {"log.txt", "the log of an earlier run\n"},
      {"balance.txt", "the balance of an earlier run\n"},
      {"steady.txt", "   0  0.4000000000  -0.1000000000E-07\n"},
      {"steady.tmp", "   0  0.3000000000  -0.1000000000E-07\n"},
  };
  if (!inputs.empty()) before.emplace("observations.csv", "step[-],time[T]\n");
  before.insert(inputs.begin(), inputs.end());
  for (const auto& [name, text] : before) folder.write(name, text);
  const std::set<std::string> entries = folder.entries();

  const process_result result = folder.run_soilcol();
  EXPECT_TRUE(result.killed_by(SIGABRT)) << result.describe();
  EXPECT_EQ(result.err, err);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(folder.entries(), entries);
  for (const auto& [name, text] : before) EXPECT_EQ(folder.read(name), text) << name;
}

}  // namespace soilcol_test
