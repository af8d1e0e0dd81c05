// Programs started with standard input, output or error closed, as `2>&-` and `>&-` leave them:
// no report or record lands in a file the run opened, and output to a closed standard output is
// refused and reported.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "end_support.hpp"

namespace {

using namespace faults;
using namespace ends;
using namespace std::chrono_literals;
using test_support::process_result;

const std::string bad_descriptor = std::strerror(EBADF);
const std::string bad_run_file = "abc\n20\n0.25\n20000\n1\n";

run_values steps(const std::string& tmax) {
  run_values v;
  v.tmax = tmax;
  return v;
}

struct closed_case {
  const char* name;
  const fs::path* program;
  stream_setup input, output, error;
  std::function<void(const run_folder&)> prepare;
  std::string err;  // what standard error shows, when it is open
  std::function<void(const run_folder&, const process_result&)> check;
};

void PrintTo(const closed_case& c, std::ostream* os) { *os << c.name; }

class closed_standard_descriptor : public ::testing::TestWithParam<closed_case> {};

TEST_P(closed_standard_descriptor, takes_no_file_and_refuses_output_with_a_report) {
  const closed_case& c = GetParam();
  run_folder folder(soil_values{}, run_values{});
  c.prepare(folder);
  child_options o;
  o.cwd = folder.run_dir();
  o.input = c.input;
  o.input_file = examples / "evapday" / "worked_run.txt";
  o.output = c.output;
  o.error = c.error;
  child run(*c.program, o);
  const process_result r = run.wait(60s);
  ASSERT_FALSE(r.timed_out) << r.describe();
  EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
  EXPECT_EQ(r.err, c.err);
  c.check(folder, r);
}

const std::set<std::string> every_file = {"balance.txt", "log.txt", "parameter.txt", "steady.tmp",
                                          "steady.txt"};

const closed_case cases[] = {
    // The report of the bad run file would have gone to parameter.txt, which took descriptor 2.
    {"soilcol_error_closed", &soilcol, stream_setup::captured, stream_setup::captured, stream_setup::closed,
     [](const run_folder& f) { f.write("parameter.txt", bad_run_file); }, "",
     [](const run_folder& f, const process_result& r) {
       EXPECT_EQ(f.read("parameter.txt"), bad_run_file);
       EXPECT_EQ(f.read("../05_soil/parameter.txt"), soil_file_text({}));
       EXPECT_EQ(f.entries(), (std::set<std::string>{"parameter.txt"}));
       EXPECT_EQ(r.out, "");
     }},
    // Two progress lines wait in the buffer until the end; the log gets only its own records.
    {"soilcol_output_closed", &soilcol, stream_setup::captured, stream_setup::closed, stream_setup::captured,
     [](const run_folder& f) { f.write_run(steps("20000")); },
     failure_report("close: " + bad_descriptor, {.unit = "unit 6 (unnamed)", .layout = "", .kind = writing}),
     [](const run_folder& f, const process_result&) {
       const ends::normal_files reference = ends::normal_run_files(steps("20000"));
       EXPECT_EQ(f.read("log.txt"), reference.log);
       EXPECT_EQ(f.read("balance.txt"), reference.balance);
       EXPECT_EQ(f.read("steady.txt"), reference.profile);
       EXPECT_EQ(f.read("steady.tmp"), reference.profile);
       EXPECT_EQ(f.entries(), every_file);
     }},
    // Many lines: refused at the record that overflows the buffer, long before the profiles.
    {"soilcol_output_closed_long_run", &soilcol, stream_setup::captured, stream_setup::closed,
     stream_setup::captured, [](const run_folder& f) { f.write_run(steps("2000000")); },
     failure_report("write: " + bad_descriptor,
                    {.unit = "unit 6 (unnamed)", .layout = progress_layout, .kind = writing}),
     [](const run_folder& f, const process_result&) {
       const std::vector<std::string> log = split_lines(f.read("log.txt"));
       ASSERT_GT(log.size(), 16u);
       EXPECT_LT(log.size(), 216u);
       EXPECT_EQ(f.entries(), (std::set<std::string>{"balance.txt", "log.txt", "parameter.txt"}));
     }},
    {"evapday_input_closed", &evapday, stream_setup::closed, stream_setup::captured, stream_setup::captured,
     [](const run_folder&) {}, failure_report("list in: " + bad_descriptor),
     [](const run_folder&, const process_result& r) { EXPECT_EQ(r.out, ""); }},
    {"evapday_output_closed", &evapday, stream_setup::file, stream_setup::closed, stream_setup::captured,
     [](const run_folder&) {},
     failure_report("close: " + bad_descriptor, {.unit = "unit 6 (unnamed)", .layout = "", .kind = writing}),
     [](const run_folder&, const process_result&) {}},
};

INSTANTIATE_TEST_SUITE_P(programs, closed_standard_descriptor, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
