// Whole runs of soilcol with one, two and all usable threads, and with the program's own
// choice, each in a fresh folder: standard output and error and every output file of the
// registry are the same bytes for every count.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process.hpp"
#include "run_folder.hpp"
#include "run/run_files.hpp"
#include "threads/processor_mask.hpp"

namespace soilcol_test {
namespace {

struct run_case {
  int line;
  std::string name;
  soil_values soil;
  run_file run;
  std::string steady_tmp = {};  // the start profile of start mode 2
  std::string topflux = {};     // a top-flux series, or none
  std::string observation = {}; // an observation file, or none
};

struct run_output {
  std::string out, err;
  // Every output the registry names, by name; a file the run did not write is absent.
  std::map<std::string, std::string> files;
};

// One run in its own folder; an empty count runs the program users run.
run_output run_with(const run_case& c, const std::string& threads) {
  run_folder folder;
  folder.write_soil(c.soil);
  folder.write_run(c.run);
  if (!c.steady_tmp.empty()) folder.write("steady.tmp", c.steady_tmp);
  if (!c.topflux.empty()) folder.write("topflux.txt", c.topflux);
  if (!c.observation.empty()) folder.write("observation.txt", c.observation);
  test_support::process_options options;
  options.cwd = folder.run_dir();
  if (!threads.empty()) options.args = {threads};
  const test_support::process_result result =
      test_support::run_process(threads.empty() ? SOILCOL_PROGRAM : THREADS_PROGRAM, options);
  // Profiles beyond the bounds end with warnings on standard error, and still with status 0.
  EXPECT_TRUE(result.exited_with(0)) << result.describe();
  run_output output{result.out, result.err, {}};
  for (const soilcol::folder_file& f : soilcol::all_files) {
    const std::string name(f.name);
    if (soilcol::is_output(f) && folder.exists(name)) output.files[name] = folder.read(name);
  }
  return output;
}

// The counts each run is compared at, each a test of its own: two threads, every usable core,
// and soilcol's own choice (the program users run).
enum class run_count { two, every_core, own_choice };

struct counted_run {
  run_case run;
  run_count count;
};

void PrintTo(const counted_run& c, std::ostream* os) { *os << c.run.name; }

std::string count_argument(run_count count) {
  switch (count) {
    case run_count::two: return "2";
    case run_count::every_core: return std::to_string(soilcol::usable_cores());
    case run_count::own_choice: return "";
  }
  return "";
}

const char* count_name(run_count count) {
  const char* names[] = {"two", "every_core", "own_choice"};
  return names[static_cast<int>(count)];
}

class whole_runs : public ::testing::TestWithParam<counted_run> {};

TEST_P(whole_runs, every_thread_count_writes_the_same_bytes) {
  const run_case& c = GetParam().run;
  const run_output one = run_with(c, "1");
  // The run must have stepped: a profile file exists with a record per node.
  const std::string final_profile(soilcol::files::final_profile.name);
  ASSERT_TRUE(one.files.contains(final_profile));
  EXPECT_FALSE(one.files.at(final_profile).empty());
  // With an observation file the observations are written, and compared with the rest.
  EXPECT_EQ(one.files.contains(std::string(soilcol::files::observations.name)),
            !c.observation.empty());
  // Only the hand-made profiles beyond the bounds may end with warnings.
  if (c.steady_tmp.empty()) {
    EXPECT_EQ(one.err, "");
  }
  const std::string threads = count_argument(GetParam().count);
  SCOPED_TRACE(threads.empty() ? "soilcol's own count" : threads + " threads");
  const run_output other = run_with(c, threads);
  EXPECT_EQ(one.out, other.out);
  EXPECT_EQ(one.err, other.err);
  for (const auto& [name, bytes] : one.files) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(other.files.contains(name));
    EXPECT_EQ(bytes, other.files.at(name));
  }
  EXPECT_EQ(one.files.size(), other.files.size());
}

std::vector<counted_run> at_every_count(const std::vector<run_case>& runs) {
  std::vector<counted_run> all;
  for (const run_case& r : runs) {
    for (run_count count : {run_count::two, run_count::every_core, run_count::own_choice}) {
      all.push_back({r, count});
    }
  }
  return all;
}

// A start profile for start mode 2 with nodes at, next to and beyond the bounds 0.05 and 0.40.
std::string beyond_bounds_profile(int iz) {
  const double marks[] = {0.45, 0.40, 0.40, 0.39999999999999997, 0.05, 0.05,
                          0.050000000000000003, 0.03, 0.25, 0.17};
  std::string text;
  char line[80];
  for (int i = 0; i <= iz; ++i) {
    std::snprintf(line, sizeof line, "%4d  %.17g\n", i, marks[i % 10] + (i % 7) * 1e-4);
    text += line;
  }
  return text;
}

// Storms far above kv, calm, evaporation beyond what the top node holds, in turn every `period`
// seconds: the top runs off and leaves evaporation unmet.
std::string storm_series(int period, int cycles) {
  const char* fluxes[] = {"2e-3", "0", "-3e-5", "1e-6", "-1e-3"};
  std::string text = "# start flux\n";
  for (int n = 0; n < cycles; ++n) {
    text += std::to_string(n * period) + " " + fluxes[n % 5] + "\n";
  }
  return text;
}

// b above a, not so far that the cell Péclet number passes 2 (1e-10 would, and its profile
// would zigzag with a warning).
const soil_values unequal_exponents{.dth0 = 3.0e-10};
const soil_values infinite_exponents{.th0 = 0.40};
const soil_values nan_exponent{.kv = -1.0e-5};
const soil_values thmin_above_thmax{.thmin = 0.45};
run_file steps(const std::string& iz, const std::string& tmax, const std::string& cnt = "1") {
  run_file r;
  r.iz = iz;
  r.tmax = tmax;
  r.cnt = cnt;
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    soils, whole_runs,
    ::testing::ValuesIn(at_every_count({run_case{__LINE__, "worked_column", soil_values{}, steps("4000", "20000")},
                      run_case{__LINE__, "worked_iz257", soil_values{}, steps("257", "10001")},
                      run_case{__LINE__, "worked_iz3", soil_values{}, steps("3", "10033")},
                      run_case{__LINE__, "worked_iz0", soil_values{}, steps("0", "10000")},
                      run_case{__LINE__, "unequal_exponents", unequal_exponents, steps("50", "20017")},
                      run_case{__LINE__, "beyond_bounds_from_steady_tmp", soil_values{},
                               steps("257", "10000", "2"), beyond_bounds_profile(257)},
                      run_case{__LINE__, "unequal_beyond_bounds", unequal_exponents,
                               steps("1200", "10064", "2"), beyond_bounds_profile(1200)},
                      run_case{__LINE__, "infinite_exponents", infinite_exponents, steps("257", "10000", "2"),
                               beyond_bounds_profile(257)},
                      run_case{__LINE__, "nan_exponent", nan_exponent, steps("257", "10000", "2"),
                               beyond_bounds_profile(257)},
                      run_case{__LINE__, "thmin_above_thmax", thmin_above_thmax, steps("257", "10000", "2"),
                               beyond_bounds_profile(257)},
                      run_case{__LINE__, "worked_under_storms", soil_values{},
                               steps("1000", "20011"), {}, storm_series(300, 17)},
                      run_case{__LINE__, "beyond_bounds_under_storms", unequal_exponents,
                               steps("257", "10000", "2"), beyond_bounds_profile(257),
                               storm_series(100, 25)},
                      run_case{__LINE__, "observed_under_storms", unequal_exponents,
                               steps("700", "20011"), {}, storm_series(300, 17),
                               "heights 0.001 0.1 0.35 0.699\nnodes 1 350 700\nevery 997\n"
                               "times 0.25 5000.25\n"}})),
    [](const ::testing::TestParamInfo<counted_run>& info) {
      return info.param.run.name + "_" + count_name(info.param.count);
    });

}  // namespace
}  // namespace soilcol_test
