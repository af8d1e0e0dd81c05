// Every file of a soilcol run in one table: its name in the run folder, the layer's unit it goes
// through and its role. A new file is one more row here; the tests hold the outputs' lists in
// the README, the usage text, the tools, the examples and the install rules to these rows.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace soilcol {

enum class file_role { input, optional_input, output, optional_output };

struct folder_file {
  std::string_view name;  // relative to the run folder
  int unit;               // no_unit for a file read with the system's own calls
  file_role role;
};

inline constexpr int no_unit = -1;

// The layer's preconnected units: standard error, input and output. The progress lines go to
// standard output.
inline constexpr int error_unit = 0;
inline constexpr int input_unit = 5;
inline constexpr int screen_unit = 6;

namespace files {

inline constexpr folder_file soil{"../05_soil/parameter.txt", 10, file_role::input};
inline constexpr folder_file run{"parameter.txt", 11, file_role::input};
// The starting profile of start mode 2, which the run rewrites at its end (next_start).
inline constexpr folder_file start_profile{"steady.tmp", 30, file_role::input};
// Read whole with open(2) and read(2), so that a bad line is a refusal that names it.
inline constexpr folder_file observation{"observation.txt", no_unit, file_role::optional_input};
inline constexpr folder_file topflux{"topflux.txt", no_unit, file_role::optional_input};

inline constexpr folder_file log{"log.txt", 20, file_role::output};
inline constexpr folder_file balance{"balance.txt", 21, file_role::output};
inline constexpr folder_file final_profile{"steady.txt", 40, file_role::output};
inline constexpr folder_file next_start{"steady.tmp", 41, file_role::output};
// Written only when "observation.txt" is present.
inline constexpr folder_file observations{"observations.csv", 50, file_role::optional_output};

}  // namespace files

inline constexpr std::array all_files = {
    files::soil, files::run,     files::start_profile, files::observation,
    files::topflux, files::log,  files::balance,       files::final_profile,
    files::next_start, files::observations};

constexpr bool is_output(const folder_file& f) {
  return f.role == file_role::output || f.role == file_role::optional_output;
}

// No two files share a unit, and none takes a preconnected one.
constexpr bool units_are_distinct() {
  for (std::size_t i = 0; i < all_files.size(); ++i) {
    const int unit = all_files[i].unit;
    if (unit == no_unit) continue;
    if (unit == error_unit || unit == input_unit || unit == screen_unit) return false;
    for (std::size_t j = i + 1; j < all_files.size(); ++j) {
      if (all_files[j].unit == unit) return false;
    }
  }
  return true;
}
static_assert(units_are_distinct(), "every file of the run has a unit of its own");

}  // namespace soilcol
