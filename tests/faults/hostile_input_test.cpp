// Hostile input for the filter programs and soilcol: a 100 MB line, NUL bytes, numbers of a
// million digits, repeat counts of a million, carriage returns and records of exactly the
// layout's length. Each run gives the result or the report the reading rules name, in memory
// that does not grow with the input. The inputs are made at run time in a temporary folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>

#include "fault_support.hpp"

namespace {

using namespace faults;
using test_support::process_options;
using test_support::process_result;
using test_support::read_file;
using test_support::run_process;
using test_support::temp_folder;

constexpr std::size_t hundred_mb = 100'000'000;
// Far below the 100 MB that holding a line would take; room for a sanitizer build's own use.
constexpr long memory_bound_kib = 64 * 1024;

std::string evapday_worked() { return read_file(examples / "evapday" / "worked_run.txt"); }

// Writes a big input in pieces, so that the test itself never holds it whole.
class input_file {
 public:
  explicit input_file(const fs::path& path) : out_(path, std::ios::binary) {}
  input_file& text(const std::string& t) {
    out_ << t;
    return *this;
  }
  input_file& repeat(char c, std::size_t count) {
    const std::string block(1 << 20, c);
    for (; count >= block.size(); count -= block.size()) out_ << block;
    out_ << block.substr(0, count);
    return *this;
  }

 private:
  std::ofstream out_;
};

// The example tenths grid split into its heading and its 200 records.
std::vector<std::string> tenths_records() { return split_lines(read_file(examples / "grid" / "tenths.txt")); }

std::string joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& l : lines) text += l + end;
  return text;
}

std::string output_of(const fs::path& program, const fs::path& input) {
  process_options o;
  o.input_file = input;
  return run_process(program, o).out;
}

fs::path write_text(const fs::path& file, const std::string& text) {
  test_support::write_file(file, text);
  return file;
}

std::vector<std::string> after_heading(const std::vector<std::string>& records) {
  return std::vector<std::string>(records.begin() + 1, records.end());
}

std::string grid_of(const std::string& value) {
  std::string row;
  for (int j = 0; j < 200; ++j) row += " " + value;
  return joined(std::vector<std::string>(200, row), "\n");
}

struct hostile_case {
  const char* name;
  const fs::path* program;
  std::function<fs::path(const fs::path&)> input;
  // The expected standard output, from the folder the input was made in.
  std::function<std::string(const fs::path&)> out;
  std::string err;  // empty: the run ends normally with status 0
};

void PrintTo(const hostile_case& c, std::ostream* os) { *os << c.name; }

class hostile_input : public ::testing::TestWithParam<hostile_case> {};

TEST_P(hostile_input, gives_the_defined_result_in_bounded_memory) {
  const hostile_case& c = GetParam();
  temp_folder scratch;
  process_options o;
  o.input_file = c.input(scratch.path());
  const auto [r, peak] = run_measured(*c.program, o);
  std::cout << "peak resident size: " << peak << " KiB\n";
  RecordProperty("peak_rss_kib", static_cast<int>(peak));

  if (c.err.empty()) {
    EXPECT_TRUE(r.exited_with(0)) << r.describe();
  } else {
    EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
  }
  EXPECT_EQ(r.err, c.err);
  const std::string expected = c.out(scratch.path());
  if (r.out != expected) {
    ADD_FAILURE() << "standard output differs: " << r.out.size() << " bytes, expected " << expected.size()
                  << "; first bytes '" << r.out.substr(0, 120) << "'";
  }
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, memory_bound_kib);
}

std::string nothing(const fs::path&) { return ""; }

std::string worked_evapday_output(const fs::path&) { return read_file(examples / "evapday" / "worked_run.out"); }

std::string example_grid(const fs::path&) {
  static const std::string grid = output_of(tenthgrid, examples / "grid" / "tenths.txt");
  return grid;
}

// The points of a grid whose every value is v, with the first z fields replaced.
std::function<std::string(const fs::path&)> points_of(const std::string& v, std::vector<std::string> first_z = {}) {
  return [v, first_z](const fs::path& folder) {
    std::string points = output_of(gridxyz, write_text(folder / "reference.txt", grid_of(v)));
    for (std::size_t k = 0; k < first_z.size(); ++k) points.replace(k * 25 + 12, 12, first_z[k]);
    return points;
  };
}

const std::string million_digits(1'000'000, '7');

const hostile_case cases[] = {
    // A line of 100 MB: blanks before the first value, a heading, the rest of a data record.
    {"evapday_100mb_of_blanks_before_the_first_value", &evapday,
     [](const fs::path& f) {
       input_file(f / "in.txt").repeat(' ', hundred_mb).text(evapday_worked());
       return f / "in.txt";
     },
     worked_evapday_output, ""},
    {"tenthgrid_100mb_heading", &tenthgrid,
     [](const fs::path& f) {
       const auto records = tenths_records();
       input_file(f / "in.txt").repeat('h', hundred_mb).text("\n").text(joined(after_heading(records), "\n"));
       return f / "in.txt";
     },
     example_grid, ""},
    {"tenthgrid_100mb_data_record", &tenthgrid,
     [](const fs::path& f) {
       const auto records = tenths_records();
       input_file(f / "in.txt")
           .text(records[0]).text("\n").text(records[1])
           .repeat('9', hundred_mb)
           .text("\n").text(joined(std::vector<std::string>(records.begin() + 2, records.end()), "\n"));
       return f / "in.txt";
     },
     example_grid, ""},
    {"gridxyz_100mb_line_of_blanks", &gridxyz,
     [](const fs::path& f) {
       input_file(f / "in.txt").repeat(' ', hundred_mb).text(grid_of("2.5"));
       return f / "in.txt";
     },
     points_of("2.5"), ""},

    // NUL bytes: no separator and no digit, so the value before one ends there and the next
    // target meets no number; a NUL in a fixed field is an unexpected character.
    {"evapday_nul_between_values", &evapday,
     [](const fs::path& f) { return write_text(f / "in.txt", std::string("0.23\0 1.0 52.0 2.0 2\n", 21)); },
     nothing, failure_report("invalid number: incomprehensible list input")},
    {"tenthgrid_nul_in_a_field", &tenthgrid,
     [](const fs::path& f) {
       auto records = tenths_records();
       records[5][300] = '\0';
       return write_text(f / "in.txt", joined(records, "\n"));
     },
     [](const fs::path& f) {
       const std::string grid = example_grid(f);
       return grid.substr(0, 4 * 1401);
     },
     failure_report("fmt: read unexpected character", {.layout = "(I9,200I5)"})},
    {"tenthgrid_nul_in_the_heading", &tenthgrid,
     [](const fs::path& f) {
       auto records = tenths_records();
       records[0] = std::string("head\0ing", 8);
       return write_text(f / "in.txt", joined(records, "\n"));
     },
     example_grid, ""},

    // Numbers of a million digits: a huge value, a tiny one, an exponent and a repeat count.
    {"gridxyz_million_digit_values", &gridxyz,
     // Digits past the 40th are dropped, those before the point still placing it; zeros after
     // the point before the first digit only place it. All three values lie well in range.
     [](const fs::path& f) {
       std::string grid = grid_of("2.5");
       grid.replace(1, 3, "1." + million_digits + " 0." + std::string(1'000'000, '0') + "25e1000001 1" +
                              std::string(999'999, '0') + "e-999999");
       return write_text(f / "in.txt", grid);
     },
     points_of("2.5", {"    1.777778", "    2.500000", "    1.000000"}), ""},
    {"gridxyz_million_digit_exponent", &gridxyz,
     [](const fs::path& f) { return write_text(f / "in.txt", "1.5e" + million_digits + "\n"); }, nothing,
     failure_report("exponent field: incomprehensible list input")},
    {"gridxyz_million_digit_repeat_count", &gridxyz,
     [](const fs::path& f) { return write_text(f / "in.txt", million_digits + "*2.5\n"); }, nothing,
     failure_report("bad repetition count: incomprehensible list input")},

    // Repeat counts of a million: each statement takes its 200 values and drops the rest.
    {"gridxyz_repeat_count_of_a_million_per_row", &gridxyz,
     [](const fs::path& f) {
       return write_text(f / "in.txt", joined(std::vector<std::string>(200, "1000000*2.5"), "\n"));
     },
     points_of("2.5"), ""},
    {"gridxyz_a_million_repeated_values", &gridxyz,
     [](const fs::path& f) {
       std::string row;
       for (int k = 0; k < 5000; ++k) row += "1*2.5 ";
       return write_text(f / "in.txt", joined(std::vector<std::string>(200, row), "\n"));
     },
     points_of("2.5"), ""},

    // Carriage returns: no separator. A record whose values end before one reads as usual; a
    // statement that goes on past one meets it as a value, a field that reaches one fails.
    {"evapday_crlf_lines", &evapday,
     [](const fs::path& f) {
       return write_text(f / "in.txt", joined(split_lines(evapday_worked()), "\r\n"));
     },
     worked_evapday_output, ""},
    {"gridxyz_crlf_rows_over_two_lines", &gridxyz,
     [](const fs::path& f) {
       std::string half;
       for (int j = 0; j < 100; ++j) half += " 2.5";
       return write_text(f / "in.txt", joined(std::vector<std::string>(400, half), "\r\n"));
     },
     nothing, failure_report("invalid number: incomprehensible list input")},
    {"tenthgrid_crlf_full_records", &tenthgrid,
     [](const fs::path& f) { return write_text(f / "in.txt", joined(tenths_records(), "\r\n")); },
     example_grid, ""},
    {"tenthgrid_crlf_short_records", &tenthgrid,
     [](const fs::path& f) {
       auto records = tenths_records();
       for (std::size_t i = 1; i < records.size(); ++i) records[i].resize(504);
       return write_text(f / "in.txt", joined(records, "\r\n"));
     },
     nothing, failure_report("fmt: read unexpected character", {.layout = "(I9,200I5)"})},

    // Records of exactly the layout's 1009 characters, the last without its newline.
    {"tenthgrid_records_of_the_layout_length", &tenthgrid,
     [](const fs::path& f) {
       std::string text = joined(tenths_records(), "\n");
       text.pop_back();
       return write_text(f / "in.txt", text);
     },
     example_grid, ""},
};

INSTANTIATE_TEST_SUITE_P(filters, hostile_input, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Parameter files edited on another system end their lines with carriage returns: each value is
// read by a statement of its own, which skips the rest of its line, so the run is the same.
TEST(hostile_parameter_files, carriage_returns_and_a_long_note_change_nothing) {
  run_folder plain(soil_values{}, run_values{});
  ASSERT_TRUE(plain.run_soilcol().exited_with(0));

  run_folder edited(soil_values{}, run_values{});
  std::string soil = soil_file_text({});
  std::string crlf;
  for (const std::string& line : split_lines(soil)) crlf += line + "\r\n";
  test_support::write_file(edited.root() / "05_soil" / "parameter.txt", crlf);
  input_file(edited.run_dir() / "parameter.txt")
      .text("0.001 ")
      .repeat('n', hundred_mb)
      .text("\r\n20\r\n0.25\r\n20000\r\n1\r\n");
  const auto [r, peak] = run_measured(soilcol, edited.options());
  std::cout << "peak resident size: " << peak << " KiB\n";
  RecordProperty("peak_rss_kib", static_cast<int>(peak));
  EXPECT_TRUE(r.exited_with(0)) << r.describe();
  EXPECT_EQ(r.err, "");
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, memory_bound_kib);
  for (const char* file : {"log.txt", "steady.txt", "steady.tmp"}) {
    EXPECT_EQ(edited.read(file), plain.read(file)) << file;
  }
}

}  // namespace
