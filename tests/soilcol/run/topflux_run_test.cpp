// Whole soilcol runs with a top-flux series: series files refused before any file is opened,
// naming the line; a constant series of the inflow gives every file of the run without one
// (balance.txt with its two more columns); and a year of daily fluxes with storms that pond and
// dry spells that leave evaporation unmet, whose balance closes at rounding level.
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "refused_run.hpp"
#include "run_folder.hpp"

namespace soilcol_test {
namespace {

// The shortest text of a double that reads back as the same double.
std::string shortest(double v) {
  char digits[32];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
}

struct refused_series {
  int line;
  const char* name;
  std::string file;
  std::string err;
};

void PrintTo(const refused_series& c, std::ostream* os) { *os << c.name; }

class topflux_refused : public ::testing::TestWithParam<refused_series> {};

TEST_P(topflux_refused, before_any_file_is_opened_naming_the_line) {
  const refused_series& c = GetParam();
  expect_refused({}, {.tmax = "2000"}, "soilcol: refused: " + c.err + "\n",
                 {{"topflux.txt", c.file}});
}

INSTANTIATE_TEST_SUITE_P(
    soilcol, topflux_refused,
    ::testing::Values(
        refused_series{__LINE__, "unsorted", "0 1e-8\n3600 2e-7\n1800 0\n",
                       "topflux.txt line 3: the start time 1800 is not after that of line 2 "
                       "(3600); the records must be in time order"},
        refused_series{__LINE__, "same_time_twice", "# storm\n0 1e-8\n\n60 1\n60 2\n",
                       "topflux.txt line 5: the start time 60 is not after that of line 4 (60); "
                       "the records must be in time order"},
        refused_series{__LINE__, "first_after_0", "  # a note\n0.5 1e-8\n",
                       "topflux.txt line 2: the first record starts at 0.5, after time 0; the "
                       "series must hold from the start of the run"},
        refused_series{__LINE__, "text_for_a_flux", "0 1e-8\n10 rain\n",
                       "topflux.txt line 2: the flux \"rain\" is not a number"},
        refused_series{__LINE__, "text_for_a_time", "day flux\n0 1e-8\n",
                       "topflux.txt line 1: the start time \"day\" is not a number"},
        refused_series{__LINE__, "nan_flux", "0 1e-8\n10 nan\n",
                       "topflux.txt line 2: the flux \"nan\" is not a finite number"},
        refused_series{__LINE__, "infinite_time", "0 1e-8\ninf 0\n",
                       "topflux.txt line 2: the start time \"inf\" is not a finite number"},
        refused_series{__LINE__, "beyond_a_double", "0 1e999\n",
                       "topflux.txt line 1: the flux \"1e999\" is beyond the range of a double"},
        refused_series{__LINE__, "flux_missing", "0 1e-8\n10\n",
                       "topflux.txt line 2: the flux is missing; a record holds a start time and "
                       "a flux"},
        refused_series{__LINE__, "third_value", "0 1e-8 mm\n",
                       "topflux.txt line 1: \"mm\" follows the flux; a record holds a start time "
                       "and a flux (a note begins with #)"},
        refused_series{__LINE__, "comma_between", "0,1e-8\n",
                       "topflux.txt line 1: the start time \"0,1e-8\" is not a number"},
        refused_series{__LINE__, "no_record", "# only notes\n\n",
                       "topflux.txt holds no record; a record is a start time and a flux"},
        refused_series{__LINE__, "empty", "",
                       "topflux.txt holds no record; a record is a start time and a flux"}),
    [](const auto& info) { return std::string(info.param.name); });

// A series file that is a folder cannot be read.
TEST(topflux_unreadable, a_folder_is_refused) {
  run_folder folder({}, {.tmax = "100"});
  std::filesystem::create_directory(folder.run_dir() / "topflux.txt");
  const process_result result = folder.run_soilcol();
  EXPECT_TRUE(result.killed_by(SIGABRT)) << result.describe();
  EXPECT_EQ(result.err, "soilcol: refused: topflux.txt cannot be read: Is a directory\n");
  EXPECT_FALSE(folder.exists("log.txt"));
  EXPECT_FALSE(folder.exists("balance.txt"));
}

struct fifo_input {
  int line;
  const char* name;
  std::string err;
};

// An optional input that is a FIFO no one writes to reads as empty at once, and is refused as an
// empty file is, instead of holding the run in its open.
TEST(optional_inputs, a_fifo_without_a_writer_reads_as_empty) {
  const fifo_input rows[] = {
      {__LINE__, "topflux.txt",
       "soilcol: refused: topflux.txt holds no record; a record is a start time and a flux\n"},
      {__LINE__, "observation.txt",
       "soilcol: refused: observation.txt: it names no observed node (heights or nodes)\n"},
  };
  for (const fifo_input& row : rows) {
    SCOPED_TRACE(row.line);
    run_folder folder({}, {.tmax = "100"});
    std::filesystem::remove(folder.run_dir() / row.name);
    ASSERT_EQ(::mkfifo((folder.run_dir() / row.name).c_str(), 0600), 0);
    const process_result result = folder.run_soilcol();
    EXPECT_TRUE(result.killed_by(SIGABRT)) << result.describe();
    EXPECT_EQ(result.err, row.err);
    EXPECT_FALSE(folder.exists("log.txt"));
  }
}

struct run_output {
  process_result result;
  std::string log, steady, next_start;
  std::vector<std::string> balance;
};

run_output run_in(const run_folder& folder) {
  run_output o{folder.run_soilcol(), folder.read("log.txt"), folder.read("steady.txt"),
               folder.read("steady.tmp"), folder.lines("balance.txt")};
  return o;
}

// A series of one record of p·r0 (and a few records of it) against no series: every file the
// same bytes, balance.txt's first 136 columns too, and zero runoff and unmet evaporation.
TEST(topflux_constant, gives_the_bytes_of_the_run_without_a_series) {
  struct row {
    int line;
    soil_values soil;
    run_file run;
    std::string series;  // empty: one record of p·r0 at 0
  };
  for (const row& r : {
           row{__LINE__, {}, {.iz = "400", .tmax = "20011"}, ""},
           row{__LINE__, {}, {.iz = "300", .tmax = "10000", .cnt = "3"}, ""},
           row{__LINE__, {.p = 0.0}, {.iz = "200", .tmax = "10001"}, "0 0\n"},
           // The same flux in records that start before the run and within it.
           row{__LINE__, {}, {.iz = "100", .tmax = "10500"}, "-5 1e-8\n0.1 1e-8 # again\n7e2 1E-8\n"},
       }) {
    SCOPED_TRACE(r.line);
    run_folder plain_run(r.soil, r.run);
    run_folder series_run(r.soil, r.run);
    series_run.write("topflux.txt",
                     r.series.empty() ? "0 " + shortest(r.soil.p * r.soil.r0) + "\n" : r.series);
    const run_output want = run_in(plain_run);
    const run_output got = run_in(series_run);
    ASSERT_EQ(want.result.status, 0) << want.result.describe();
    EXPECT_EQ(got.result.status, 0) << got.result.describe();
    EXPECT_EQ(got.result.out, want.result.out);
    EXPECT_EQ(got.result.err, want.result.err);
    EXPECT_EQ(got.log, want.log);
    EXPECT_EQ(got.steady, want.steady);
    EXPECT_EQ(got.next_start, want.next_start);
    ASSERT_EQ(got.balance.size(), want.balance.size());
    for (std::size_t i = 0; i < want.balance.size(); ++i) {
      EXPECT_EQ(got.balance[i].substr(0, 136), want.balance[i]) << "balance line " << i + 1;
      if (i >= 2) EXPECT_EQ(got.balance[i].substr(136), "  0.0000000000E+00  0.0000000000E+00");
    }
    EXPECT_EQ(got.balance[0].substr(136), "            runoff unmet evaporation");
    EXPECT_EQ(got.balance[1].substr(136), "                 L                 L");
  }
}

// A leap year of daily records over a short column of the worked soil: a summer of evaporation
// beyond what the top node holds, storms of some hours far above kv that pond, calm nights.
// The balance closes at rounding level at every record and both amounts are counted.
TEST(topflux_year, the_balance_closes_through_storms_and_droughts) {
  std::string series;
  const double day = 86400;
  for (int n = 0; n < 366; ++n) {
    const double season = std::sin(2 * M_PI * (n - 100) / 366.0);
    const double evaporation = (2.0 + 2.0 * season) / 1000 / day;  // up to 4 mm a day
    series += shortest(n * day) + " " + shortest(-evaporation) + "\n";
    if (n % 9 == 4) {  // a storm of 30 mm in two hours, then evaporation again
      series += shortest(n * day + 14 * 3600) + " " + shortest(0.030 / 7200) + "\n";
      series += shortest(n * day + 16 * 3600) + " " + shortest(-evaporation) + "\n";
    }
  }
  run_folder folder({}, {.dz = "0.005", .iz = "60", .dt = "12", .tmax = "2635200"});
  folder.write("topflux.txt", series);
  const process_result result = folder.run_soilcol();
  ASSERT_EQ(result.status, 0) << result.describe();
  EXPECT_EQ(result.err, "");
  const std::vector<std::string> balance = folder.lines("balance.txt");
  ASSERT_GT(balance.size(), 200u);
  double worst = 0, moved = 0, runoff = 0, unmet = 0;
  for (std::size_t i = 2; i < balance.size(); ++i) {
    ASSERT_EQ(balance[i].size(), 172u) << balance[i];
    std::vector<double> f;
    for (int k = 0; k < 9; ++k) f.push_back(std::strtod(balance[i].substr(11 + 18 * k, 17).c_str(), nullptr));
    const double inflow = f[1], drainage = f[2], change = f[4], residual = f[5];
    runoff = f[7];
    unmet = f[8];
    // The water the top and the bottom moved since the start, in and out.
    const double terms = std::fabs(inflow) + std::fabs(drainage) + runoff + unmet;
    // The residual is the closure of the columns as written, to their ten significant digits.
    const double closure = change - (inflow - runoff + unmet - drainage);
    EXPECT_NEAR(closure, residual, 1e-9 * terms) << balance[i];
    // Some 2.6 million steps of rounding, against terms of some metres: near 1e-12 of them.
    EXPECT_LE(std::fabs(residual), 1e-11 * terms) << balance[i];
    worst = std::fmax(worst, std::fabs(residual));
    moved = terms;
  }
  EXPECT_GT(runoff, 0.01);  // metres over the year
  EXPECT_GT(unmet, 0.01);
  EXPECT_GT(moved, 1.0);
  std::printf("largest residual %.3g against %.3g moved in the year\n", worst, moved);
}

}  // namespace
}  // namespace soilcol_test

namespace soilcol_test {
namespace {

// The checks before the run take the series' smallest and largest flux instead of p·r0; the top
// runs off what it cannot take, so an inflow above kv is no warning under a series. Only the
// records that some step of the run takes count.
TEST(topflux_warnings, take_the_series_extremes_and_leave_out_the_inflow_warning) {
  struct row {
    int line;
    soil_values soil;
    std::string dt, series;
    bool diffusive_warning, inflow_warning;
  };
  for (const row& r : {
           row{__LINE__, {}, "0.6", "", false, false},
           // Storms at kv and above: the top node's water content is thmax, where d = d0.
           row{__LINE__, {}, "0.6", "0 1e-8\n100 2e-5\n200 -1e-7\n", true, false},
           row{__LINE__, {}, "0.6", "0 -1e-7\n100 1e-5\n", true, false},
           row{__LINE__, {.p = 1001}, "0.25", "", false, true},
           row{__LINE__, {.p = 1001}, "0.25", "0 1e-8\n", false, false},
           row{__LINE__, {}, "0.6", "0 1e-8\n300 2e-5\n", false, false},  // after the last step
       }) {
    SCOPED_TRACE(r.line);
    run_folder folder(r.soil, {.iz = "400", .dt = r.dt, .tmax = "400"});
    if (!r.series.empty()) folder.write("topflux.txt", r.series);
    const process_result result = folder.run_soilcol();
    ASSERT_EQ(result.status, 0) << result.describe();
    EXPECT_EQ(result.err.find("diffusive limit") != std::string::npos, r.diffusive_warning)
        << result.err;
    if (r.diffusive_warning) {
      EXPECT_NE(result.err.find("at water content 0.4 (d = 1e-06"), std::string::npos)
          << result.err;
    }
    EXPECT_EQ(result.err.find("exceeds the saturated conductivity") != std::string::npos,
              r.inflow_warning)
        << result.err;
  }
}

}  // namespace
}  // namespace soilcol_test
