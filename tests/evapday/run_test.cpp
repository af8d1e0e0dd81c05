// Whole runs of the evapday program: standard input in, result lines out, and the ends of a run
// (normal, failure of the layer, refused month) as another process sees them.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "evaporation.hpp"
#include "failure_report.hpp"
#include "process.hpp"
#include "solar.hpp"
#include "text_lines.hpp"

namespace {

using test_support::failure_report;
using test_support::process_result;
using test_support::split_lines;

// Each run in an empty folder of its own, as a user starts the program from a console.
process_result run_evapday(std::string_view input) {
  // The folder object stays in scope until the result is returned, so the path put into cwd
  // remains valid for the whole run.
  test_support::temp_folder folder;
  test_support::process_options options;
  options.cwd = folder.path();
  options.input = std::string(input);
  return test_support::run_process(EVAPDAY_PROGRAM, options);
}


// The fields stand in the order of the site record, and the tests fill them by position. The
// record's fifth value, the day count, is not kept here.
struct site_values {
  double alb, scale, lat, z;
};

// The fields follow the eight values of a day record in order and are filled by position, so
// swapping two of the doubles would still compile and quietly change the expected lines.
struct day_values {
  std::int32_t year, month, day;
  double t, rh, n, u, pass;
};

// The result lines a run should give, from the model's own functions. printf's fixed notation
// renders these ordinary values as the layout's F fields do.
std::string expected_lines(const site_values& site, const std::vector<day_values>& days) {
  std::string text;
  // Both totals add unrounded values and are rounded only in print. Adding the printed figures of
  // the worked run, 4.203097 + 2.797281, would give 7.000378, while the line due shows 7.000377.
  double total_e = 0.0, total_pass = 0.0;
  for (const auto& v : days) {
    // The scale factor enters before the sum, so E and its total both carry it and pass does not.
    // Once et gives NaN, total_e stays NaN for the remaining days.
    const double e =
        evapday::et(site.alb, site.lat, site.z, v.year, v.month, v.day, v.t, v.rh, v.n, v.u) *
        site.scale;
    total_e = total_e + e;
    total_pass = total_pass + v.pass;
    // A line of 49 characters needs 51 bytes with its newline and terminator. printf widths are
    // only minimums, so a huge value would lengthen the line; snprintf then cuts it off within the
    // buffer.
    char line[80];
    // The cast matches %3d, which takes an int, while doy returns a type that also holds days past
    // the 32-bit range.
    std::snprintf(line, sizeof line, "%4d %2d %2d %3d %9.6f %11.6f %5.1f %6.1f\n", v.year, v.month,
                  v.day, static_cast<int>(evapday::doy(v.year, v.month, v.day)), e, total_e,
                  v.pass, total_pass);
    text += line;
  }
  return text;
}

// Site and day records of the worked run and the two lines their table gives.
constexpr const char* worked_input =
    "0.23 1.0 52.0 2.0 2\n"
    "2010 7 1 20.0 70.0 8.0 3.0 1.5\n"
    "2010 7 2 18.0 80.0 2.0 4.0 0.0\n";
// These figures are literals, so a change in evapday::et shows up against them, even where rows
// built with expected_lines would move along with the model.
constexpr const char* worked_output =
    "2010  7  1 182  4.203097    4.203097   1.5    1.5\n"
    "2010  7  2 183  2.797281    7.000377   0.0    1.5\n";
const site_values worked_site{0.23, 1.0, 52.0, 2.0};
const day_values worked_day1{2010, 7, 1, 20.0, 70.0, 8.0, 3.0, 1.5};
const day_values worked_day2{2010, 7, 2, 18.0, 80.0, 2.0, 4.0, 0.0};


TEST(evapday_run, worked_run_byte_for_byte) {
  const auto run = run_evapday(worked_input);
  EXPECT_TRUE(run.exited_with(0)) << run.describe();
  EXPECT_EQ(run.out, worked_output);
  EXPECT_EQ(run.err, "");
  // The eight fields take 4+2+2+3+9+11+5+6 = 42 characters and the seven blanks between them make
  // 49; split_lines leaves the newline out.
  for (const auto& line : split_lines(run.out)) EXPECT_EQ(line.size(), 49u) << line;
}

TEST(evapday_run, worked_example_files_agree) {
  const auto run = run_evapday(test_support::read_file(EXAMPLES_DIR "/evapday/worked_run.txt"));
  EXPECT_TRUE(run.exited_with(0)) << run.describe();
  EXPECT_EQ(run.out, test_support::read_file(EXAMPLES_DIR "/evapday/worked_run.out"));
  // The second comparison ties the example file to the literal above, so neither can be changed
  // alone.
  EXPECT_EQ(run.out, worked_output);
}

// All rows share the same EXPECT lines, so each carries its own __LINE__ for the trace message to
// point at the row that failed.
struct normal_row {
  int line;
  const char* what;
  std::string input;
  std::string expected;
};

TEST(evapday_run, normal_runs) {
  // Rows expecting worked_output vary only the form of the input, not the values read. In the row
  // with empty values, "2010,7,2,,80.0,,4.0,0.0" leaves the fourth and sixth values at 20.0 and
  // 8.0 from the day before. A slash ends the record early, so pass stays at its initial 0.0.
  // Month 13 day 5 of 2010 becomes day 365 + 5 = 370.
  const normal_row rows[] = {
      {__LINE__, "no days: the day records are never read",
       "0.23 1.0 52.0 2.0 0\n"
       "2010 7 1 20.0 70.0 8.0 3.0 1.5\n",
       ""},
      {__LINE__, "negative day count", "0.23 1.0 52.0 2.0 -3\n", ""},
      {__LINE__, "notes after the values of site and day lines",
       "0.23 1.0 52.0 2.0 2   site: grass near the station, wind at 2 m\n"
       "2010 7 1 20.0 70.0 8.0 3.0 1.5  first of July 3 4 5\n"
       "2010 7 2 18.0 80.0 2.0 4.0 0.0,9,9 cloudy\n",
       worked_output},
      {__LINE__, "site values over several lines, commas and tabs",
       "0.23,1.0\n52.0\t2.0\n\n2\n"
       "2010,7,1,20.0,70.0,8.0,3.0,1.5\n"
       "2010\t7\t2\t18.0 80.0 2.0 4.0 0.0\n",
       worked_output},
      {__LINE__, "last record without a newline",
       "0.23 1.0 52.0 2.0 2\n"
       "2010 7 1 20.0 70.0 8.0 3.0 1.5\n"
       "2010 7 2 18.0 80.0 2.0 4.0 0.0",
       worked_output},
      {__LINE__, "input after the last announced day is never read",
       std::string(worked_input) + "this is no day record\n2010 7 3 oops\n", worked_output},
      {__LINE__, "scale factor 0.5 halves E and its total, not the pass-through",
       "0.23 0.5 52.0 2.0 2\n"
       "2010 7 1 20.0 70.0 8.0 3.0 1.5\n"
       "2010 7 2 18.0 80.0 2.0 4.0 0.0\n",
       expected_lines({0.23, 0.5, 52.0, 2.0}, {worked_day1, worked_day2})},
      {__LINE__, "empty values keep the previous day's values",
       "0.23 1.0 52.0 2.0 2\n"
       "2010 7 1 20.0 70.0 8.0 3.0 1.5\n"
       "2010,7,2,,80.0,,4.0,0.0\n",
       expected_lines(worked_site, {worked_day1, {2010, 7, 2, 20.0, 80.0, 8.0, 4.0, 0.0}})},
      {__LINE__, "values left empty by the first records are zero",
       ",1.0,52.0,2.0,1\n"
       "2010 7 1 20.0 70.0 8.0 3.0 /\n",
       expected_lines({0.0, 1.0, 52.0, 2.0}, {{2010, 7, 1, 20.0, 70.0, 8.0, 3.0, 0.0}})},
      {__LINE__, "a dull frosty day lowers the total evaporation",
       "0.23 1.0 52.0 2.0 2\n"
       "2010 7 1 20.0 70.0 8.0 3.0 1.5\n"
       "2010 12 21 -5.0 100.0 0.0 1.0 0.2\n",
       expected_lines(worked_site, {worked_day1, {2010, 12, 21, -5.0, 100.0, 0.0, 1.0, 0.2}})},
      {__LINE__, "month 13 counts on from the year's length",
       "0.23 1.0 52.0 2.0 1\n"
       "2010 13 5 5.0 90.0 1.0 3.0 0.0\n",
       expected_lines(worked_site, {{2010, 13, 5, 5.0, 90.0, 1.0, 3.0, 0.0}})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "line " << row.line << ": " << row.what);
    const auto run = run_evapday(row.input);
    EXPECT_TRUE(run.exited_with(0)) << run.describe();
    EXPECT_EQ(run.out, row.expected);
    EXPECT_EQ(run.err, "");
  }
}

// Polar day at 67 degrees north around 22 June: the line is written all the same, and the total
// stays not a number from then on.
TEST(evapday_run, days_without_sunset_are_written) {
  // The three days lie before, within and after the stretch without sunset, which separates a NaN
  // in one day's E from a NaN carried on in the total.
  const auto run = run_evapday(
      "0.23 1.0 67.0 2.0 3\n"
      "2010 6 1 12.0 70.0 10.0 3.0 2.0\n"
      "2010 6 22 14.0 65.0 20.0 3.0 0.5\n"
      "2010 7 20 15.0 70.0 8.0 3.0 1.0\n");
  EXPECT_TRUE(run.exited_with(0)) << run.describe();
  EXPECT_EQ(run.err, "");
  const auto lines = split_lines(run.out);
  // This has to be an ASSERT, since lines[0] to lines[2] are indexed below.
  ASSERT_EQ(lines.size(), 3u) << run.out;
  const site_values site{0.23, 1.0, 67.0, 2.0};
  EXPECT_EQ(lines[0] + "\n", expected_lines(site, {{2010, 6, 1, 12.0, 70.0, 10.0, 3.0, 2.0}}));

  // The sign printed for a NaN is not fixed, so both spellings count. A blank field is caught
  // first, because substr with npos would throw; it then compares as empty and is no NaN.
  const auto is_nan_field = [](const std::string& field) {
    const auto start = field.find_first_not_of(' ');
    const auto text = start == std::string::npos ? std::string() : field.substr(start);
    return text == "nan" || text == "-nan";
  };
  for (const auto& line : lines) EXPECT_EQ(line.size(), 49u) << line;
  // Columns 0 to 14 hold the date, the day of year and a blank; E starts at 15, its total at 25,
  // and the pass-through fields with their leading blank at 36.
  EXPECT_EQ(lines[1].substr(0, 15), "2010  6 22 173 ");
  EXPECT_TRUE(is_nan_field(lines[1].substr(15, 9))) << lines[1];
  EXPECT_TRUE(is_nan_field(lines[1].substr(25, 11))) << lines[1];
  // The pass-through total is summed apart from E and stays a number: 2.0 + 0.5 = 2.5 here, and
  // 3.5 a day later.
  EXPECT_EQ(lines[1].substr(36), "   0.5    2.5");

  // The third day has a sunset again: its own E is a number, its total is not.
  char e3[16];
  // The site's scale factor is 1.0, so the result of et can be printed directly in the layout of
  // the E field.
  std::snprintf(e3, sizeof e3, "%9.6f",
                evapday::et(0.23, 67.0, 2.0, 2010, 7, 20, 15.0, 70.0, 8.0, 3.0));
  EXPECT_EQ(lines[2].substr(0, 25), std::string("2010  7 20 201 ") + e3 + " ");
  EXPECT_TRUE(is_nan_field(lines[2].substr(25, 11))) << lines[2];
  EXPECT_EQ(lines[2].substr(36), "   1.0    3.5");
}

// expected_out holds the lines of the days completed before the failure, and expected_err is the
// entire standard error, not just a part of it.
struct failure_row {
  int line;
  const char* what;
  std::string input;
  std::string expected_out;
  std::string expected_err;
};

TEST(evapday_run, failures_keep_the_lines_written_and_abort) {
  const std::string day1 = "2010 7 1 20.0 70.0 8.0 3.0 1.5\n";
  const std::string line1 = "2010  7  1 182  4.203097    4.203097   1.5    1.5\n";
  const std::string day2 = "2010 7 2 18.0 80.0 2.0 4.0 0.0\n";
  // Three days are announced, so input with only two good records makes the program try a third
  // read.
  const std::string site3 = "0.23 1.0 52.0 2.0 3\n";
  // The final newline decides which report comes: after a complete second record the third read
  // fails as "list in", but when substr has dropped the newline it fails as "read start". The same
  // unterminated record is harmless in normal_runs, where no further day is due. A refused month
  // yields no line for its own day, and its report has two lines.
  const failure_row rows[] = {
      {__LINE__, "no input at all", "", "",
       failure_report("list in: end of file")},
      {__LINE__, "site record cut short", "0.23 1.0 52.0\n", "",
       failure_report("list in: end of file")},
      {__LINE__, "input ends before an announced day", site3 + day1 + day2, worked_output,
       failure_report("list in: end of file")},
      {__LINE__, "input ends inside a day record", site3 + day1 + "2010 7 2 18.0\n", line1,
       failure_report("list in: end of file")},
      {__LINE__, "the last day ended the stream: the next read fails at its begin",
       site3 + day1 + day2.substr(0, day2.size() - 1), worked_output,
       failure_report("read start: end of file")},
      {__LINE__, "letters where a number is due", site3 + day1 + "2010 7 2 warm 80.0 2.0 4.0 0.0\n",
       line1, failure_report("invalid number: incomprehensible list input")},
      {__LINE__, "a real where an integer is due",
       site3 + day1 + "2010.0 7 2 18.0 80.0 2.0 4.0 0.0\n", line1,
       failure_report("invalid integer: read unexpected character")},
      {__LINE__, "a real day count", "0.23 1.0 52.0 2.0 2.5\n", "",
       failure_report("invalid integer: read unexpected character")},
      {__LINE__, "month 14", site3 + day1 + "2010 14 2 18.0 80.0 2.0 4.0 0.0\n", line1,
       failure_report("evapday: month 14 outside 1 to 13\ndoy: subscript out of bounds")},
      {__LINE__, "month 0 on the first day", site3 + "2010 0 2 18.0 80.0 2.0 4.0 0.0\n", "",
       failure_report("evapday: month 0 outside 1 to 13\ndoy: subscript out of bounds")},
      {__LINE__, "negative month", site3 + day1 + day1 + "2010 -1 2 18.0 80.0 2.0 4.0 0.0\n",
       expected_lines(worked_site, {worked_day1, worked_day1}),
       failure_report("evapday: month -1 outside 1 to 13\ndoy: subscript out of bounds")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "line " << row.line << ": " << row.what);
    const auto run = run_evapday(row.input);
    // An abort runs no exit handlers, so the comparison of run.out below also shows that finished
    // lines had left the program before it ended.
    EXPECT_TRUE(run.killed_by(SIGABRT)) << run.describe();
    EXPECT_EQ(run.out, row.expected_out);
    EXPECT_EQ(run.err, row.expected_err);
  }
}

// A year of days at one site: every line as the model gives it, the totals carried through.
TEST(evapday_run, season_example_follows_the_model) {
  const std::string input = test_support::read_file(EXAMPLES_DIR "/evapday/season.txt");
  std::istringstream in(input);
  std::string record;
  // This simple reader needs the site record on one line and blanks between values; unlike the
  // program, it takes no commas, empty values or records spread over lines.
  ASSERT_TRUE(std::getline(in, record));
  site_values site{};
  std::int32_t count = 0;
  ASSERT_TRUE(std::istringstream(record) >> site.alb >> site.scale >> site.lat >> site.z >> count);
  std::vector<day_values> days;
  // The count is tested before getline, so no record is taken beyond the announced days. Reading
  // line by line also drops any text after the eighth value.
  while (static_cast<std::int32_t>(days.size()) < count && std::getline(in, record)) {
    day_values v{};
    ASSERT_TRUE(std::istringstream(record) >> v.year >> v.month >> v.day >> v.t >> v.rh >> v.n >>
                v.u >> v.pass)
        << record;
    days.push_back(v);
  }
  // The loop also stops when the file runs out, so this catches an example with fewer days than it
  // announces.
  ASSERT_EQ(static_cast<std::int32_t>(days.size()), count);
  // Keeps the example long enough to remain a test of totals carried over most of a year.
  ASSERT_GT(count, 300);

  const auto run = run_evapday(input);
  EXPECT_TRUE(run.exited_with(0)) << run.describe();
  EXPECT_EQ(run.err, "");
  const auto got = split_lines(run.out);
  const auto want = split_lines(expected_lines(site, days));
  // Equal sizes must be certain before the loop indexes both lists; comparing line by line then
  // names the first differing day, counted from 1.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << "day " << i + 1;
}

}  // namespace
