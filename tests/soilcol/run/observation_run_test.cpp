// Whole runs with an observation file: observations.csv the same bytes for every thread count
// and lane path, each value that of the plain port at its step; the other files the bytes of
// the run without the file; refused files naming their line with no output touched; a file that
// cannot be read ending with the layer's report.
#include <bit>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plain_stepping.hpp"
#include "refused_run.hpp"
#include "run_folder.hpp"
#include "threads/processor_mask.hpp"
#include "worked_soil.hpp"

namespace soilcol_test {
namespace {

// A column short enough for many runs, with a print step on a report, one beside it and the
// last step, and points at the column's ends.
const run_file short_run{.iz = "400", .tmax = "12001"};
const std::string observed =
    "# the nodes nearest these heights, and the print steps\n"
    "heights 0.1 0.0006 0.4 0.25\n"
    "nodes 1 399\n"
    "every 1000   # and a note\n"
    "steps 1 10001 12001\n"
    "times 0.5\n";
const std::vector<int> observed_nodes = {100, 1, 400, 250, 399};

struct run_output {
  std::string out, err, log, balance, steady_txt, steady_tmp, observations;
  bool has_observations = false;
};

// One run in a fresh folder by a program with its arguments (none: soilcol itself).
run_output run_in_folder(const std::string& observation, const std::vector<std::string>& args) {
  run_folder folder(soil_values{}, short_run);
  if (!observation.empty()) folder.write("observation.txt", observation);
  test_support::process_options options = folder.options();
  options.args = args;
  const process_result result =
      test_support::run_process(args.empty() ? SOILCOL_PROGRAM : THREADS_PROGRAM, options);
  EXPECT_TRUE(result.exited_with(0)) << result.describe();
  run_output o{result.out, result.err, folder.read("log.txt"), folder.read("balance.txt"),
               folder.read("steady.txt"), folder.read("steady.tmp"), "", false};
  o.has_observations = folder.exists("observations.csv");
  if (o.has_observations) o.observations = folder.read("observations.csv");
  return o;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out(1);
  for (const char c : line) {
    if (c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

double real_of(const std::string& text) {
  double v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
  return v;
}

// The plain port stopped at each print step: the file's every value, read back, is its bits.
void expect_plain_ports_values(const std::string& csv) {
  const std::vector<std::string> lines = split_lines(csv);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "step[-],time[T],th_n100_z0.1[-],q_n100_z0.1[L/T],th_n1_z0.001[-],q_n1_z0.001[L/T],"
            "th_n400_z0.4[-],q_n400_z0.4[L/T],th_n250_z0.25[-],q_n250_z0.25[L/T],"
            "th_n399_z0.399[-],q_n399_z0.399[L/T]");
  std::vector<int> want_steps = {1, 2};
  for (int j = 1000; j <= 12000; j += 1000) want_steps.push_back(j);
  want_steps.insert(want_steps.begin() + 12, 10001);
  want_steps.push_back(12001);
  ASSERT_EQ(lines.size(), want_steps.size() + 1);

  const soilcol::column_params p = soilcol::column_of(worked_soil(), {.dz = 0.001, .iz = 400,
                                                                      .dt = 0.25, .tmax = 12001, .cnt = 1});
  std::vector<double> th(401), q(402, 0.0);
  plain::start_profile(p, worked_soil().th0, 400, th);
  int done = 0;
  for (std::size_t r = 0; r < want_steps.size(); ++r) {
    const int j = want_steps[r];
    plain::step_column(p, 400, j - done, th, q);
    done = j;
    const std::vector<std::string> f = fields(lines[r + 1]);
    ASSERT_EQ(f.size(), 2 + 2 * observed_nodes.size()) << lines[r + 1];
    EXPECT_EQ(f[0], std::to_string(j));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(real_of(f[1])), std::bit_cast<std::uint64_t>(j * 0.25));
    for (std::size_t k = 0; k < observed_nodes.size(); ++k) {
      const int node = observed_nodes[k];
      EXPECT_EQ(std::bit_cast<std::uint64_t>(real_of(f[2 + 2 * k])),
                std::bit_cast<std::uint64_t>(th[node]))
          << "th of node " << node << " at step " << j;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(real_of(f[3 + 2 * k])),
                std::bit_cast<std::uint64_t>(q[node]))
          << "q of node " << node << " at step " << j;
    }
  }
}

TEST(observation_runs, every_count_and_lane_path_writes_the_plain_ports_values) {
  const run_output one = run_in_folder(observed, {"1"});
  ASSERT_TRUE(one.has_observations);
  EXPECT_EQ(one.err, "");
  expect_plain_ports_values(one.observations);
  const std::vector<std::vector<std::string>> others = {
      {"2"},        {std::to_string(soilcol::usable_cores())}, {}, {"3", "portable"},
      {"1", "avx2"}, {"3", "avx2"}, {"1", "avx512"}, {"4", "avx512"}};
  for (const std::vector<std::string>& args : others) {
    SCOPED_TRACE(args.empty() ? "soilcol's own choice" : args[0] + " " + (args.size() > 1 ? args[1] : ""));
    const run_output other = run_in_folder(observed, args);
    EXPECT_EQ(one.observations, other.observations);
    EXPECT_EQ(one.log, other.log);
    EXPECT_EQ(one.balance, other.balance);
    EXPECT_EQ(one.steady_txt, other.steady_txt);
  }
}

// The observation file adds observations.csv and changes no byte of the rest; without it no
// observations.csv is made and an earlier one stays as it was.
TEST(observation_runs, the_other_files_are_those_of_the_run_without_observations) {
  for (const std::string threads : {"1", "3"}) {
    SCOPED_TRACE(threads + " threads");
    const run_output with = run_in_folder(observed, {threads});
    const run_output without = run_in_folder("", {threads});
    EXPECT_TRUE(with.has_observations);
    EXPECT_FALSE(without.has_observations);
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(with.err, without.err);
    EXPECT_EQ(with.log, without.log);
    EXPECT_EQ(with.balance, without.balance);
    EXPECT_EQ(with.steady_txt, without.steady_txt);
    EXPECT_EQ(with.steady_tmp, without.steady_tmp);
  }
  run_folder folder(soil_values{}, short_run);
  folder.write("observations.csv", "an earlier run's observations\n");
  const process_result result = folder.run_soilcol();
  EXPECT_TRUE(result.exited_with(0)) << result.describe();
  EXPECT_EQ(folder.read("observations.csv"), "an earlier run's observations\n");
}

struct refused_case {
  int line;
  const char* name;
  std::string observation;
  std::string err;
};

void PrintTo(const refused_case& c, std::ostream* os) { *os << c.name; }

class refused_observation : public ::testing::TestWithParam<refused_case> {};

TEST_P(refused_observation, names_the_line_and_leaves_every_file_as_it_was) {
  const refused_case& c = GetParam();
  expect_refused(soil_values{}, short_run, c.err, {{"observation.txt", c.observation}});
}

const std::string refused = "soilcol: refused: ";
const std::string no_face = " (node 0 is the water table's and has no face below it)\n";

INSTANTIATE_TEST_SUITE_P(
    soilcol, refused_observation,
    ::testing::Values(
        refused_case{__LINE__, "height_above_the_column", "every 10\nheights 0.1 0.5\n",
                     refused + "line 2 of observation.txt: height \"0.5\" is at node 500, "
                               "outside the column's nodes 1 .. 400" + no_face},
        refused_case{__LINE__, "node_0", "# the bottom\nnodes 0\nevery 10\n",
                     refused + "line 2 of observation.txt: node \"0\" is outside the column's "
                               "nodes 1 .. 400" + no_face},
        refused_case{__LINE__, "time_beyond_tmax", "nodes 5\ntimes 3000.5\n",
                     refused + "line 2 of observation.txt: time \"3000.5\" is after the run's "
                               "last time 3000.25 (tmax·dt)\n"},
        refused_case{__LINE__, "unreadable_text", "nodes 5\nevery 1O0\n",
                     refused + "line 2 of observation.txt: \"1O0\" is not a whole number\n"},
        refused_case{__LINE__, "unknown_keyword", "nodes 5\nprint 100\n",
                     refused + "line 2 of observation.txt: \"print\" is no keyword; the keywords "
                               "are heights, nodes, every, steps and times\n"},
        refused_case{__LINE__, "nan_height", "heights NaN\nevery 10\n",
                     refused + "line 1 of observation.txt: \"NaN\" is not a finite number\n"},
        refused_case{__LINE__, "no_print_step", "nodes 5\n",
                     refused + "observation.txt: it asks for no print step within the run's "
                               "12001 steps\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be read (here a folder of that name) ends the run with the layer's report
// before any output file is made.
TEST(observation_runs, an_unreadable_file_ends_with_the_layers_report) {
  run_folder folder(soil_values{}, short_run);
  std::filesystem::create_directory(folder.run_dir() / "observation.txt");
  const std::set<std::string> entries = folder.entries();
  const process_result result = folder.run_soilcol();
  EXPECT_TRUE(result.killed_by(SIGABRT)) << result.describe();
  EXPECT_EQ(result.err.rfind("soilcol: observation.txt cannot be read\nread: Is a directory\n", 0),
            0u)
      << result.err;
  EXPECT_EQ(folder.entries(), entries);
}

}  // namespace
}  // namespace soilcol_test
