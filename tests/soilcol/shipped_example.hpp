// The shipped example's two parameter files and its observation file, put into a run folder as a
// user lays them out.
#pragma once

#include <filesystem>

#include "run_folder.hpp"

namespace soilcol_test {

inline void copy_shipped_example(const run_folder& folder) {
  const std::filesystem::path example = EXAMPLES_DIR "/soilcol";
  for (const char* name : {"run/parameter.txt", "run/observation.txt", "05_soil/parameter.txt"}) {
    std::filesystem::copy_file(example / name, folder.run_dir() / ".." / name,
                               std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace soilcol_test
