// Whole runs of soilcol that fail in the record layer: the report on standard error, the
// abort, and what the run leaves behind in its folder.
#include <csignal>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "failure_report.hpp"
#include "run_folder.hpp"

namespace soilcol_test {
namespace {

const std::string old_log = "the log of an earlier run\n";
const std::string old_steady = "   0  0.4000000000  -0.1000000000E-07\n";

using test_support::failure_report;
using test_support::report_state;
using test_support::unit_named;

// Free-form reads of the parameter files and of the start profile.
const report_state soil_read{.unit = unit_named(10, "../05_soil/parameter.txt")};
const report_state run_read{.unit = unit_named(11, "parameter.txt")};
const report_state start_read{.unit = unit_named(30, "steady.tmp")};

struct failing_case {
  const char* name;
  std::function<void(const run_folder&)> prepare;
  std::string err;
  std::function<void(const run_folder&)> check;  // what the folder holds afterwards
};

// Test names and messages show the case by its name.
void PrintTo(const failing_case& c, std::ostream* os) { *os << c.name; }

class failing_run : public ::testing::TestWithParam<failing_case> {};

TEST_P(failing_run, reports_and_aborts) {
  const failing_case& c = GetParam();
  run_folder folder;
  folder.write("log.txt", old_log);
  folder.write("steady.txt", old_steady);
  c.prepare(folder);

  const process_result result = folder.run_soilcol();
  EXPECT_TRUE(result.killed_by(SIGABRT)) << result.describe();
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(folder.read("steady.txt"), old_steady);
  c.check(folder);
}

// Failures while the parameters are read come before the log is opened.
void log_untouched(const run_folder& f) { EXPECT_EQ(f.read("log.txt"), old_log); }

void header_only_log(const run_folder& f) { EXPECT_EQ(f.lines("log.txt").size(), 16u); }

// The worked soil with a restart from "steady.tmp", written unless empty.
std::function<void(const run_folder&)> restart_from(const std::string& steady_tmp) {
  return [steady_tmp](const run_folder& f) {
    f.write_soil(soil_values{});
    f.write_run({.iz = "5", .tmax = "100", .cnt = "2"});
    if (!steady_tmp.empty()) f.write("steady.tmp", steady_tmp);
  };
}

const std::string short_steady = "   0  0.4000000000   0.0000000000E+00\n"
                                 "   1  0.3000000000   0.0000000000E+00\n"
                                 "   2  0.2000000000   0.0000000000E+00\n";

const failing_case cases[] = {
    {"missing_soil_file",
     [](const run_folder& f) { f.write_run(run_file{}); },
     failure_report("list in: end of file", soil_read),
     [](const run_folder& f) {
       log_untouched(f);
       // Opening the missing file created it empty.
       EXPECT_TRUE(f.exists("../05_soil/parameter.txt"));
       EXPECT_EQ(f.read("../05_soil/parameter.txt"), "");
     }},
    {"soil_file_one_value_short",
     [](const run_folder& f) {
       f.write("../05_soil/parameter.txt", "1.0E-8\n0.05\n0.40\n0.10\n1.0E-5\n1.0E-6\n1.0E-9\n");
       f.write_run(run_file{});
     },
     failure_report("list in: end of file", soil_read),
     log_untouched},
    {"missing_run_file",
     [](const run_folder& f) { f.write_soil(soil_values{}); },
     failure_report("list in: end of file", run_read),
     [](const run_folder& f) {
       log_untouched(f);
       EXPECT_EQ(f.read("parameter.txt"), "");
     }},
    {"fractional_iz",
     [](const run_folder& f) {
       f.write_soil(soil_values{});
       f.write_run({.iz = "4000.5"});
     },
     failure_report("invalid integer: read unexpected character", run_read),
     log_untouched},
    {"restart_without_steady_tmp", restart_from(""),
     failure_report("list in: end of file", start_read),
     [](const run_folder& f) {
       header_only_log(f);
       EXPECT_EQ(f.read("steady.tmp"), "");
     }},
    {"restart_from_a_short_steady_tmp", restart_from(short_steady),
     failure_report("list in: end of file", start_read),
     [](const run_folder& f) {
       header_only_log(f);
       EXPECT_EQ(f.read("steady.tmp"), short_steady);
     }},
    {"restart_with_a_fractional_index",
     restart_from("   0  0.4000000000   0.0000000000E+00\n1.5  0.3  0.0\n"),
     failure_report("invalid integer: read unexpected character", start_read), header_only_log},
    {"restart_with_text_for_a_water_content",
     restart_from("   0  0.4000000000   0.0000000000E+00\n   1  wet  0.0\n"),
     failure_report("invalid number: incomprehensible list input", start_read), header_only_log},
    // A block of NUL bytes inside a water content, as a crash can leave in a file.
    {"restart_with_nul_bytes_inside_a_water_content",
     restart_from(std::string("   0  0.4000000000   0.0000000000E+00\n   1  0.3197\0\0\0\0", 54) +
                  "787782   0.0000000000E+00\n"),
     failure_report("invalid number: incomprehensible list input", start_read), header_only_log},
};

INSTANTIATE_TEST_SUITE_P(soilcol, failing_run, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace soilcol_test
