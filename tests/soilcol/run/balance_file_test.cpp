// balance.txt of whole soilcol runs: its header, a record at the start, at every progress line
// and at the end, figures that match a plain computation on the plain port's profile, and a
// balance that closes for the shipped example. The other outputs stay those of the plain port.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/balance.hpp"
#include "plain_stepping.hpp"
#include "record_text.hpp"
#include "run_folder.hpp"
#include "shipped_example.hpp"

namespace soilcol_test {
namespace {

const std::vector<std::string> balance_header = {
    "#     step              time            inflow          drainage           storage    "
    "storage change          residual   steady distance",
    "#        -                 T                 L                 L                 L       "
    "          L                 L                 -",
};

double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::string i10(int v) {
  char text[16];
  std::snprintf(text, sizeof text, "%10d", v);
  return text;
}

// One balance record read back: the step and the seven E17.10 figures after it.
struct balance_row {
  int step;
  double figure[7];  // time, inflow, drainage, storage, change, residual, distance
};

balance_row parse_balance(const std::string& record) {
  balance_row row{std::atoi(record.substr(0, 10).c_str()), {}};
  for (int k = 0; k < 7; ++k) row.figure[k] = number(record.substr(11 + 18 * k, 17));
  return row;
}

// The plain computation of one record from the profile of the plain port after `step` steps.
std::string plain_balance_record(const soilcol::column_params& p, int iz, int step,
                                 const std::vector<double>& th, double bottom_sum,
                                 double start_storage) {
  double storage = 0;
  for (int i = 1; i <= iz; ++i) storage += th[i] * p.dz;
  const double top = -(p.p * p.r0);
  // Against the inflow, or k(thmin) where the inflow is smaller (no inflow at all included).
  const double scale = std::fmax(std::fabs(top), plain::k(p.kv, p.a, p.thmin, p.thmin, p.thmax));
  double distance = 0;
  for (int i = 1; i <= iz; ++i) {
    const double thm = (th[i - 1] + th[i]) / 2;
    const double q = -(plain::d(p.d0, p.b, thm, p.thmin, p.thmax) * (th[i] - th[i - 1]) / p.dz) -
                     plain::k(p.kv, p.a, thm, p.thmin, p.thmax);
    distance = std::max(distance, std::fabs(q - top) / scale);
  }
  const double inflow = step * (p.p * p.r0) * p.dt;
  const double drainage = -(bottom_sum * p.dt);
  const double change = storage - start_storage;
  const double figures[] = {step * p.dt, inflow, drainage, storage, change,
                            change - (inflow - drainage), distance};
  std::string record = i10(step);
  for (double f : figures) record.append(" ").append(e17_10(f));
  return record;
}

struct balance_case {
  int line;
  const char* name;
  soil_values soil;
  run_file run;
  std::string steady_tmp = {};  // the starting profile of start mode 2
};

void PrintTo(const balance_case& c, std::ostream* os) { *os << c.name; }

soilcol::column_params params_of(const balance_case& c) {
  const soil_values& s = c.soil;
  return {.kv = s.kv,
          .a = std::log(s.kv / s.r0) / (1.0 - s.th0 / s.thmax),
          .d0 = s.d0,
          .b = std::log(s.d0 / s.dth0) / (1.0 - s.th0 / s.thmax),
          .thmin = s.thmin,
          .thmax = s.thmax,
          .p = s.p,
          .r0 = s.r0,
          .dz = number(c.run.dz),
          .dt = number(c.run.dt)};
}

// What the plain port writes for a case: standard output, the profile file and the balance.
struct plain_output {
  std::vector<std::string> out, profile, balance;
};

plain_output plain_run(const balance_case& c) {
  const soilcol::column_params p = params_of(c);
  const int iz = std::atoi(c.run.iz.c_str());
  const int tmax = std::atoi(c.run.tmax.c_str());
  std::vector<double> th(static_cast<std::size_t>(std::max(iz, 1000)) + 1, 0.0);
  std::vector<double> q(th.size() + 1, 0.0);
  if (c.run.cnt == "1") {
    plain::start_profile(p, c.soil.th0, iz, th);
  } else {
    const std::vector<std::string> records = split_lines(c.steady_tmp);
    for (int i = 0; i <= iz; ++i) th[i] = number(records[i].substr(4));
  }
  double start_storage = 0;
  for (int i = 1; i <= iz; ++i) start_storage += th[i] * p.dz;

  plain_output o;
  o.balance = balance_header;
  o.balance.push_back(plain_balance_record(p, iz, 0, th, 0.0, start_storage));
  double bottom_sum = 0;
  for (int j = 0; j < tmax;) {
    const int steps = std::min(10000, tmax - j);
    plain::step_column(p, iz, steps, th, q, &bottom_sum);
    j += steps;
    if (j % 10000 == 0) {
      char line[80];
      std::snprintf(line, sizeof line, "%4d / %4d", j / 10000, tmax / 10000);
      o.out.push_back(std::string(line) + "  " + f12_10(th[10]) + "  " + f12_10(th[100]) +
                      "  " + f12_10(th[1000]));
    }
    if (j % 10000 == 0 || j == tmax) {
      o.balance.push_back(plain_balance_record(p, iz, j, th, bottom_sum, start_storage));
    }
  }
  for (int i = 0; i <= iz; ++i) o.profile.push_back(profile_record(i, th[i], q[i + 1]));
  return o;
}

run_file run_of(const char* dz, const char* iz, const char* dt, const char* tmax,
                const char* cnt = "1") {
  return {.dz = dz, .iz = iz, .dt = dt, .tmax = tmax, .cnt = cnt};
}

// b above a, but not so far that the cell Péclet number passes 2 (its profiles stay smooth).
const soil_values unequal_soil{.d0 = 2.0e-6, .dth0 = 5.0e-10, .p = 1.5};

// A start profile of a wet band over a dry column that rises gently (no zigzag), with a node 0
// below saturation.
std::string banded_profile(int iz) {
  std::string text;
  for (int i = 0; i <= iz; ++i) {
    char line[64];
    const double th = i == 0 ? 0.37 : (i % 40 < 10 ? 0.33 : 0.12 + 0.0001 * (i % 40));
    std::snprintf(line, sizeof line, "%4d  %.10f   0.0000000000E+00\n", i, th);
    text += line;
  }
  return text;
}

class balance_file : public ::testing::TestWithParam<balance_case> {};

TEST_P(balance_file, matches_the_plain_ports_figures_and_leaves_the_other_outputs) {
  const balance_case& c = GetParam();
  run_folder folder;
  folder.write_soil(c.soil);
  folder.write_run(c.run);
  if (!c.steady_tmp.empty()) folder.write("steady.tmp", c.steady_tmp);
  const process_result result = folder.run_soilcol();
  ASSERT_TRUE(result.exited_with(0) && result.err.empty()) << result.describe();

  const plain_output plain = plain_run(c);
  EXPECT_EQ(folder.lines("balance.txt"), plain.balance);
  for (const std::string& record : plain.balance) {
    if (record[0] != '#') {
      EXPECT_TRUE(std::isfinite(parse_balance(record).figure[6])) << record;
    }
  }
  EXPECT_EQ(split_lines(result.out), plain.out);
  const std::vector<std::string> log = folder.lines("log.txt");
  ASSERT_GE(log.size(), 16u);
  EXPECT_EQ(std::vector<std::string>(log.begin() + 16, log.end()), plain.out);
  EXPECT_EQ(folder.lines("steady.txt"), plain.profile);
  EXPECT_EQ(folder.read("steady.tmp"), folder.read("steady.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    soilcol, balance_file,
    ::testing::Values(
        balance_case{__LINE__, "worked_soil_ending_between_blocks", soil_values{},
                     run_of("0.001", "300", "0.25", "25000")},
        balance_case{__LINE__, "worked_soil_ending_on_a_block", soil_values{},
                     run_of("0.001", "1200", "0.25", "20000")},
        balance_case{__LINE__, "unequal_exponents", unequal_soil, run_of("0.002", "200", "0.5", "20000")},
        balance_case{__LINE__, "unequal_exponents_from_steady_tmp", unequal_soil,
                     run_of("0.002", "120", "0.5", "10007", "2"), banded_profile(120)},
        balance_case{__LINE__, "fewer_steps_than_a_block", soil_values{},
                     run_of("0.001", "50", "0.25", "9999")},
        balance_case{__LINE__, "no_step", soil_values{}, run_of("0.001", "50", "0.25", "0")},
        balance_case{__LINE__, "node_0_alone", soil_values{}, run_of("0.001", "0", "0.25", "10001")},
        // Without inflow the distance is measured against k(thmin) and stays finite.
        balance_case{__LINE__, "drainage_without_inflow", soil_values{.p = 0},
                     run_of("0.001", "300", "0.25", "25000")},
        // An inflow below k(thmin): the scale is k(thmin) = 1e-9, not the inflow.
        balance_case{__LINE__, "inflow_below_the_dry_end_conductivity", soil_values{.p = 0.01},
                     run_of("0.001", "300", "0.25", "20000")}),
    [](const auto& info) { return std::string(info.param.name); });

// A node that is not a number makes its faces' fluxes not numbers: the distance must say so,
// whatever the faces after them give, and wherever the node lies.
TEST(steady_distance, is_not_a_number_once_a_face_is_not) {
  const soilcol::column_params p = params_of({__LINE__, "worked soil", soil_values{}, run_file{}});
  const double nan = std::nan("");
  const std::vector<std::vector<double>> profiles = {
      {nan, 0.3, 0.25, 0.2, 0.15},
      {0.4, 0.3, nan, 0.2, 0.15},
      {0.4, 0.3, 0.25, 0.2, nan},
  };
  for (const std::vector<double>& th : profiles) {
    EXPECT_TRUE(std::isnan(soilcol::steady_distance(p, th, static_cast<int>(th.size()) - 1)));
  }
  const std::vector<double> finite = {0.4, 0.3, 0.25, 0.2, 0.15};
  EXPECT_TRUE(std::isfinite(soilcol::steady_distance(p, finite, 4)));
}

// The shipped example: 20000 steps of the worked soil, a record at steps 0, 10000 and 20000.
TEST(balance_of_the_shipped_example, closes) {
  run_folder folder;
  copy_shipped_example(folder);
  const process_result result = folder.run_soilcol();
  ASSERT_TRUE(result.exited_with(0) && result.err.empty()) << result.describe();
  const std::vector<std::string> lines = folder.lines("balance.txt");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2), balance_header);
  const int steps[] = {0, 10000, 20000};
  double start_storage = 0;
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(lines[k + 2]);
    ASSERT_EQ(lines[k + 2].size(), 136u);
    const balance_row r = parse_balance(lines[k + 2]);
    EXPECT_EQ(r.step, steps[k]);
    const double time = r.figure[0], inflow = r.figure[1], drainage = r.figure[2];
    const double storage = r.figure[3], change = r.figure[4], residual = r.figure[5];
    if (k == 0) start_storage = storage;
    EXPECT_EQ(time, steps[k] * 0.25);
    EXPECT_EQ(inflow, steps[k] * 1.0e-8 * 0.25);
    EXPECT_NEAR(change, storage - start_storage, 1e-10);
    const double largest = std::max({std::fabs(inflow), std::fabs(drainage), std::fabs(change)});
    EXPECT_LE(std::fabs(residual), 1e-9 * largest);
    // The column drains towards the water table faster than it is fed: it starts too wet.
    if (k > 0) {
      EXPECT_GT(drainage, inflow);
      EXPECT_LT(change, 0);
      EXPECT_GT(r.figure[6], 1.0);
      EXPECT_LT(r.figure[6], parse_balance(lines[k + 1]).figure[6]);
    }
  }
}

}  // namespace
}  // namespace soilcol_test
