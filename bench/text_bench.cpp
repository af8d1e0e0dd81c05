// The layer's reading and writing against the C and C++ library doing the same work on the same
// bytes: read_values against strtod and std::from_chars loops over the same text, write_record
// against snprintf and std::to_chars building the same records. Every peer is checked to give
// the same values or bytes before anything is timed.
//
//   text_bench [benchmark flags]    (defaults: 9 repetitions, randomly interleaved)
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ratio_table.hpp"
#include "recio/recio.hpp"
#include "recio/testing.hpp"

namespace {

constexpr int rows = 200;
constexpr int columns = 200;
constexpr int days = 10000;
// The streams behind these units must be attached before a layer call names them: layer_input does
// it for reading, written_by and main for writing.
constexpr int in_unit = 8;
constexpr int out_unit = 7;

// A value of a grid cell in tenths, spread over -999.9 to 999.9 with a no-data patch.
double cell(int i, int j) {
  // Rows 150 to 169 and columns 20 to 49 hold the patch. Its -999.9 fills all six columns of a
  // %6.1f field, so a reader also meets values with just one blank before them.
  if (i >= 150 && i < 170 && j >= 20 && j < 50) return -999.9;
  // The remainder lies in 0 to 19998, so tenths runs from -9999 to 9999. Cell (1, 0) gives 7919 -
  // 9999 = -2080 and so -208.0. The largest sum, at i = j = 199, is about 22.4 million and fits an
  // int.
  const int tenths = (i * 7919 + j * 104729) % 19999 - 9999;
  return tenths / 10.0;
}

// gridxyz's input: rows of 200 reals as tenthgrid writes them.
std::string grid_text() {
  std::string text;
  char field[16];
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      std::snprintf(field, sizeof field, " %6.1f", cell(i, j));
      text += field;
    }
    text += '\n';
  }
  return text;
}

struct day {
  // These three integers and the five reals below stand in the order in which day_of fills them
  // and the readers take them from the text, so a change of order has to be made in all of them.
  std::int32_t year, month, dom;
  double t, rh, sun, u, pass;
};

day day_of(int n) {
  // Each member cycles at its own length, so the dates are well-formed numbers but no real
  // calendar. Day 400 becomes 2001, 5, 9, 5.0, 74.0, 10.0, 4.5, 0.30, and every seventh day has a
  // pass of zero.
  return {2000 + n / 366, 1 + n % 12, 1 + n % 28, -5.0 + (n % 300) / 10.0, 40.0 + (n % 61),
          (n % 150) / 10.0, 0.5 + (n % 90) / 10.0, (n % 7 == 0) ? 0.0 : (n % 37) / 100.0};
}

// evapday's day records, eight values each.
std::string day_text() {
  std::string text;
  char line[96];
  for (int n = 0; n < days; ++n) {
    const day d = day_of(n);
    // The text keeps one decimal, so a pass of 0.12 is written as 0.1. The values read back are
    // therefore compared with another reader's result and not with day_of.
    std::snprintf(line, sizeof line, "%d %2d %2d %5.1f %5.1f %4.1f %4.1f %5.1f\n", d.year, d.month,
                  d.dom, d.t, d.rh, d.sun, d.u, d.pass);
    text += line;
  }
  return text;
}

const std::string& grid_input() {
  // The text is built on the first call, which comes from reading_agrees before anything is timed.
  // Later calls return the same string, so a stream opened over its bytes stays valid.
  static const std::string text = grid_text();
  return text;
}
const std::string& day_input() {
  static const std::string text = day_text();
  return text;
}

// Comparing the bit patterns tells 0.0 from -0.0, which == would not, and lets equal NaNs agree.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// ---- reading ---------------------------------------------------------------------------------

double grid[rows][columns];

// The layer on a stream over the text, as gridxyz reads its input.
struct layer_input {
  // The stream reads straight from the bytes of the text given to the constructor, so that string
  // must outlive this object. The \"r\" mode means nothing is written through the cast-away const.
  std::FILE* stream;
  explicit layer_input(const std::string& text)
      : stream(fmemopen(const_cast<char*>(text.data()), text.size(), "r")) {}
  ~layer_input() {
    // The unit is closed first, while the stream attached to it still exists.
    recio::close_unit(in_unit);
    std::fclose(stream);
  }
  void restart() {
    // Rewinding alone serves a reader that uses the stream directly; the layer's unit is attached
    // afresh as well, so that each pass starts at the first record.
    std::rewind(stream);
    recio::testing::attach_stream(in_unit, stream, false);
  }
};

void read_grid_layer() {
  // Each call asks for one row of 200 values, which is also one line of the text.
  for (int i = 0; i < rows; ++i) recio::read_values(in_unit, std::span(grid[i]));
}

// from_chars does not pass over leading white space as strtod does, so its callers step over
// blanks and line ends here first.
const char* skip_blanks(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\n')) ++p;
  return p;
}

void read_grid_from_chars(const std::string& text) {
  const char* p = text.data();
  const char* end = p + text.size();
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      p = skip_blanks(p, end);
      // The returned pointer stands just behind the number and is where the next search begins.
      // The error code is not looked at, so this depends on the well-formed text that grid_text
      // makes.
      p = std::from_chars(p, end, grid[i][j]).ptr;
    }
  }
}

void read_grid_strtod(const std::string& text) {
  // strtod has no end argument and stops at the terminating null, which c_str provides.
  const char* p = text.c_str();
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      char* next;
      grid[i][j] = std::strtod(p, &next);
      p = next;
    }
  }
}

// The least a reader of the same stream can do: getc_unlocked over the stream's buffer, each
// value collected into a small buffer and converted by from_chars. Not a peer of the same rules
// (no repeats, nulls or checks), but the floor that reading a FILE* one character at a time sets.
void read_grid_getc(std::FILE* stream) {
  char token[64];
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      // The character is held in an int so that EOF stays distinct from every byte. EOF is neither
      // blank nor line end, so it also ends the skipping loop.
      int c = getc_unlocked(stream);
      while (c == ' ' || c == '\n') c = getc_unlocked(stream);
      std::size_t n = 0;
      while (c != ' ' && c != '\n' && c != EOF && n < sizeof token) {
        token[n++] = static_cast<char>(c);
        c = getc_unlocked(stream);
      }
      // The separator that ended the value goes back, leaving the stream right behind the number;
      // the skipping loop of the next value then takes it.
      if (c != EOF) std::ungetc(c, stream);
      std::from_chars(token, token + n, grid[i][j]);
    }
  }
}

// All three day readers fill this one array, so a result that is needed later has to be copied
// before the next reader runs.
day day_values[days];

void read_days_layer() {
  for (day& d : day_values) {
    recio::read_values(in_unit, d.year, d.month, d.dom, d.t, d.rh, d.sun, d.u, d.pass);
  }
}

void read_days_from_chars(const std::string& text) {
  const char* p = text.data();
  const char* end = p + text.size();
  // Both lambdas move the shared position p on, so the order of the calls below is the order of
  // the fields in the text. The comma operator keeps that order from left to right.
  auto integer = [&](std::int32_t& v) { p = std::from_chars(skip_blanks(p, end), end, v).ptr; };
  auto real = [&](double& v) { p = std::from_chars(skip_blanks(p, end), end, v).ptr; };
  for (day& d : day_values) {
    integer(d.year), integer(d.month), integer(d.dom);
    real(d.t), real(d.rh), real(d.sun), real(d.u), real(d.pass);
  }
}

void read_days_strtod(const std::string& text) {
  const char* p = text.c_str();
  char* next;
  // strtol stores the end of the number in next, and p must take it over before the following
  // field is converted.
  auto integer = [&](std::int32_t& v) { v = static_cast<std::int32_t>(std::strtol(p, &next, 10)); p = next; };
  auto real = [&](double& v) { v = std::strtod(p, &next); p = next; };
  for (day& d : day_values) {
    integer(d.year), integer(d.month), integer(d.dom);
    real(d.t), real(d.rh), real(d.sun), real(d.u), real(d.pass);
  }
}

// The layer must read what from_chars reads, bit for bit.
bool reading_agrees() {
  static double expected[rows][columns];
  read_grid_from_chars(grid_input());
  // The layer reads into the same grid, so the from_chars values are set aside first.
  std::memcpy(expected, grid, sizeof grid);
  layer_input in(grid_input());
  in.restart();
  read_grid_layer();
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      if (!same_bits(expected[i][j], grid[i][j])) return false;
    }
  }
  // The getc reader takes the stream itself and not the unit, so a rewind is enough here.
  std::rewind(in.stream);
  read_grid_getc(in.stream);
  if (std::memcmp(expected, grid, sizeof grid) != 0) return false;
  read_days_from_chars(day_input());
  std::vector<day> days_expected(day_values, day_values + days);
  layer_input days_in(day_input());
  days_in.restart();
  read_days_layer();
  for (int n = 0; n < days; ++n) {
    const day& a = day_values[n];
    const day& e = days_expected[static_cast<std::size_t>(n)];
    // The members are compared one by one because the struct can have padding between its integers
    // and its doubles, and a memcmp would compare those undefined bytes too.
    if (a.year != e.year || a.month != e.month || a.dom != e.dom || !same_bits(a.t, e.t) ||
        !same_bits(a.rh, e.rh) || !same_bits(a.sun, e.sun) || !same_bits(a.u, e.u) ||
        !same_bits(a.pass, e.pass)) {
      return false;
    }
  }
  return true;
}

void bench_read_grid_layer(benchmark::State& state) {
  // Opening the stream stays outside the timed loop, while the rewind and the attaching in restart
  // are part of every timed pass.
  layer_input in(grid_input());
  for (auto _ : state) {
    in.restart();
    read_grid_layer();
    // This makes the compiler treat the grid as used, so that the reading cannot be dropped as
    // having no effect.
    benchmark::DoNotOptimize(grid);
  }
}
void bench_read_grid_getc(benchmark::State& state) {
  layer_input in(grid_input());
  for (auto _ : state) {
    std::rewind(in.stream);
    read_grid_getc(in.stream);
    benchmark::DoNotOptimize(grid);
  }
}
void bench_read_grid_from_chars(benchmark::State& state) {
  for (auto _ : state) {
    read_grid_from_chars(grid_input());
    benchmark::DoNotOptimize(grid);
  }
}
void bench_read_grid_strtod(benchmark::State& state) {
  for (auto _ : state) {
    read_grid_strtod(grid_input());
    benchmark::DoNotOptimize(grid);
  }
}
void bench_read_days_layer(benchmark::State& state) {
  layer_input in(day_input());
  for (auto _ : state) {
    in.restart();
    read_days_layer();
    benchmark::DoNotOptimize(day_values);
  }
}
void bench_read_days_from_chars(benchmark::State& state) {
  for (auto _ : state) {
    read_days_from_chars(day_input());
    benchmark::DoNotOptimize(day_values);
  }
}
void bench_read_days_strtod(benchmark::State& state) {
  for (auto _ : state) {
    read_days_strtod(day_input());
    benchmark::DoNotOptimize(day_values);
  }
}

// ---- writing ---------------------------------------------------------------------------------

constexpr std::string_view point_layout = "(F5.1,1X,F5.1,1X,F12.6)";
// The repeat count 200 is written out and must be changed together with columns, or a row would no
// longer be laid out as one line like those of the other two writers.
constexpr std::string_view row_layout = "(200(1X,F6.1))";
// A record is 49 characters before its line end: 4, twice 3, 4, 10, 12, 6 and 7. The snprintf
// format and the to_chars writer spell out the same widths, and all three must change together.
constexpr std::string_view result_layout = "(I4,2(1X,I2),1X,I3,1X,F9.6,1X,F11.6,1X,F5.1,1X,F6.1)";

// Every writer puts its records on this stream: /dev/null when timing, memory when checking.
std::FILE* sink = nullptr;

void write_points_layer() {
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      // The layer's writers name only the unit, so their records reach sink because that stream
      // was attached to it. The first record holds 0.5, 0.5 and -999.900000 in fields of 5, 5 and
      // 12.
      recio::write_record(out_unit, point_layout, j + 0.5, i + 0.5, cell(i, j));
    }
  }
}
void write_points_snprintf() {
  char line[64];
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      const int n = std::snprintf(line, sizeof line, "%5.1f %5.1f %12.6f\n", j + 0.5, i + 0.5, cell(i, j));
      std::fwrite(line, 1, static_cast<std::size_t>(n), sink);
    }
  }
}

// A field of w columns, right-justified, from std::to_chars.
char* put_fixed(char* p, int w, int d, double v) {
  char digits[64];
  const char* end = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, d).ptr;
  const int n = static_cast<int>(end - digits);
  // With w = 5 and d = 1, the value 0.5 has three digits characters and gets two blanks before it.
  // A value wider than w gets no blanks and is written in full, as printf does. The pointer
  // returned is where the next character goes.
  for (int k = n; k < w; ++k) *p++ = ' ';
  std::memcpy(p, digits, static_cast<std::size_t>(n));
  return p + n;
}
char* put_int(char* p, int w, int v) {
  // Sixteen characters are enough for a 32-bit int, whose longest form has ten digits and a sign.
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  const int n = static_cast<int>(end - digits);
  for (int k = n; k < w; ++k) *p++ = ' ';
  std::memcpy(p, digits, static_cast<std::size_t>(n));
  return p + n;
}

void write_points_to_chars() {
  char line[64];
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      // Each call continues where the last one ended, so p - line is the record's length at the
      // end and no terminating null is needed.
      char* p = put_fixed(line, 5, 1, j + 0.5);
      *p++ = ' ';
      p = put_fixed(p, 5, 1, i + 0.5);
      *p++ = ' ';
      p = put_fixed(p, 12, 6, cell(i, j));
      *p++ = '\n';
      std::fwrite(line, 1, static_cast<std::size_t>(p - line), sink);
    }
  }
}

// The values are filled in once by fill_write_items, so the row writers are timed without
// computing cells, whereas the point writers call cell for every record.
double row_values[rows][columns];

void write_rows_layer() {
  for (auto& row : row_values) recio::write_record(out_unit, row_layout, std::span(row));
}
void write_rows_snprintf() {
  // 200 fields of seven characters make 1400, and the line end makes 1401. The terminating null of
  // the last snprintf falls on index 1400, where the line end then replaces it.
  char line[columns * 7 + 2];
  for (auto& row : row_values) {
    int n = 0;
    for (double v : row) n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " %6.1f", v);
    line[n++] = '\n';
    std::fwrite(line, 1, static_cast<std::size_t>(n), sink);
  }
}
void write_rows_to_chars() {
  char line[columns * 7 + 2];
  for (auto& row : row_values) {
    char* p = line;
    for (double v : row) {
      *p++ = ' ';
      p = put_fixed(p, 6, 1, v);
    }
    *p++ = '\n';
    std::fwrite(line, 1, static_cast<std::size_t>(p - line), sink);
  }
}

// evapday's result lines: four integers and four reals.
struct result {
  std::int32_t year, month, dom, doy;
  double e, total_e, pass, total_pass;
};
// Filled by fill_write_items, which must run before the result writers do.
result results[days];

void write_results_layer() {
  for (const result& r : results) {
    recio::write_record(out_unit, result_layout, r.year, r.month, r.dom, r.doy, r.e, r.total_e,
                        r.pass, r.total_pass);
  }
}
void write_results_snprintf() {
  char line[96];
  for (const result& r : results) {
    const int n = std::snprintf(line, sizeof line, "%4d %2d %2d %3d %9.6f %11.6f %5.1f %6.1f\n", r.year,
                                r.month, r.dom, r.doy, r.e, r.total_e, r.pass, r.total_pass);
    std::fwrite(line, 1, static_cast<std::size_t>(n), sink);
  }
}
void write_results_to_chars() {
  char line[96];
  for (const result& r : results) {
    char* p = put_int(line, 4, r.year);
    *p++ = ' ';
    p = put_int(p, 2, r.month);
    *p++ = ' ';
    p = put_int(p, 2, r.dom);
    *p++ = ' ';
    p = put_int(p, 3, r.doy);
    *p++ = ' ';
    p = put_fixed(p, 9, 6, r.e);
    *p++ = ' ';
    p = put_fixed(p, 11, 6, r.total_e);
    *p++ = ' ';
    p = put_fixed(p, 5, 1, r.pass);
    *p++ = ' ';
    p = put_fixed(p, 6, 1, r.total_pass);
    *p++ = '\n';
    std::fwrite(line, 1, static_cast<std::size_t>(p - line), sink);
  }
}

void fill_write_items() {
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) row_values[i][j] = cell(i, j);
  }
  // The totals run on from day to day, so the numbers grow through the file as real totals would.
  // The first two days add 0.1 and about 0.101031, which gives a total_e of about 0.201031.
  double total_e = 0, total_pass = 0;
  for (int n = 0; n < days; ++n) {
    const day d = day_of(n);
    const double e = 0.1 + (n % 613) / 970.0;
    total_e += e;
    total_pass += d.pass;
    results[n] = {d.year, d.month, d.dom, 1 + n % 366, e, total_e, d.pass, total_pass};
  }
}

// What a writer puts on a stream, as text.
template <class Writer>
std::string written_by(Writer writer) {
  char* text = nullptr;
  std::size_t size = 0;
  // open_memstream brings text and size up to date only when the stream is flushed or closed, so
  // they are read after the fclose below. The buffer then belongs to the caller, hence the free.
  sink = open_memstream(&text, &size);
  // The unit is attached for every writer, though only the layer's use it; the others write to
  // sink directly.
  recio::testing::attach_stream(out_unit, sink, true);
  writer();
  recio::close_unit(out_unit);
  std::fclose(sink);
  std::string out(text, size);
  std::free(text);
  sink = nullptr;
  return out;
}

bool writing_agrees() {
  // The rows and results must be in place before any writer runs, and they stay in place for the
  // timings afterwards.
  fill_write_items();
  const auto points = written_by(write_points_layer);
  const auto rows_out = written_by(write_rows_layer);
  const auto results_out = written_by(write_results_layer);
  // The comparison stops at the first difference, so writers after it are not run.
  return points == written_by(write_points_snprintf) && points == written_by(write_points_to_chars) &&
         rows_out == written_by(write_rows_snprintf) && rows_out == written_by(write_rows_to_chars) &&
         results_out == written_by(write_results_snprintf) &&
         results_out == written_by(write_results_to_chars);
}

// Taking the writer as a template argument turns each one into a plain function of the type that
// main's add accepts.
template <void (*Writer)()>
void bench_write(benchmark::State& state) {
  for (auto _ : state) Writer();
  // What is still in the stream's buffer is pushed out after the timed loop, so that it is not
  // left for the next benchmark to write.
  std::fflush(sink);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=9";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string min_time = "--benchmark_min_time=0.2";
  // The defaults go in right behind the program name, ahead of the user's flags, so that a flag
  // given on the command line is parsed later and wins.
  args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), min_time.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());

  // The layer is started before the checks, which are the first to use it.
  recio::testing::start_layer();
  recio::testing::failure_capture capture;
  // A difference does not stop the program: the timings still run, and the exit status becomes 1.
  const bool read_ok = reading_agrees();
  const bool write_ok = writing_agrees();
  std::printf("reading: layer and from_chars %s; writing: layer, snprintf and to_chars %s\n",
              read_ok ? "give the same bits" : "DIFFER", write_ok ? "give the same bytes" : "DIFFER");

  // Writing to /dev/null keeps disk speed out of the timings, leaving the formatting and the
  // buffering.
  sink = std::fopen("/dev/null", "w");
  // The stream is not closed in main, so its buffer is static and still exists when the stream is
  // flushed at exit. setvbuf has to come before the first output on the stream.
  static char sink_buffer[1 << 16];
  std::setvbuf(sink, sink_buffer, _IOFBF, sizeof sink_buffer);
  // written_by closed this unit after each check, so it has to be attached again for the timings.
  recio::testing::attach_stream(out_unit, sink, true);

  auto add = [](const char* name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMicrosecond)->UseRealTime();
  };
  add("read_grid/layer", bench_read_grid_layer);
  add("read_grid/strtod", bench_read_grid_strtod);
  add("read_grid/from_chars", bench_read_grid_from_chars);
  add("read_grid/getc_from_chars", bench_read_grid_getc);
  add("read_days/layer", bench_read_days_layer);
  add("read_days/strtod", bench_read_days_strtod);
  add("read_days/from_chars", bench_read_days_from_chars);
  add("write_points/layer", bench_write<write_points_layer>);
  add("write_points/snprintf", bench_write<write_points_snprintf>);
  add("write_points/to_chars", bench_write<write_points_to_chars>);
  add("write_rows/layer", bench_write<write_rows_layer>);
  add("write_rows/snprintf", bench_write<write_rows_snprintf>);
  add("write_rows/to_chars", bench_write<write_rows_to_chars>);
  add("write_results/layer", bench_write<write_results_layer>);
  add("write_results/snprintf", bench_write<write_results_snprintf>);
  add("write_results/to_chars", bench_write<write_results_to_chars>);

  const double grid_values = rows * columns;
  const double day_values_read = days * 8.0;
  // The keys must match the names registered above letter for letter. The counts are per
  // iteration: 40000 grid values, 80000 day values, and 40000, 200 or 10000 records written.
  std::map<std::string, double> per_iteration;
  per_iteration["read_grid/getc_from_chars"] = grid_values;
  for (const char* peer : {"layer", "strtod", "from_chars"}) {
    per_iteration[std::string("read_grid/") + peer] = grid_values;
    per_iteration[std::string("read_days/") + peer] = day_values_read;
  }
  for (const char* peer : {"layer", "snprintf", "to_chars"}) {
    per_iteration[std::string("write_points/") + peer] = grid_values;
    per_iteration[std::string("write_rows/") + peer] = rows;
    per_iteration[std::string("write_results/") + peer] = days;
  }
  std::vector<bench_support::ratio_row> table;
  for (const char* what : {"read_grid", "read_days"}) {
    for (const char* peer : {"strtod", "from_chars"}) {
      table.push_back({std::string(what) + "/layer", std::string(what) + "/" + peer});
    }
  }
  // The getc reader is paired both ways, against the layer and against from_chars, which separates
  // the cost of taking characters from a stream from the cost of the layer's own work.
  table.push_back({"read_grid/layer", "read_grid/getc_from_chars"});
  table.push_back({"read_grid/getc_from_chars", "read_grid/from_chars"});
  for (const char* what : {"write_points", "write_rows", "write_results"}) {
    for (const char* peer : {"snprintf", "to_chars"}) {
      table.push_back({std::string(what) + "/layer", std::string(what) + "/" + peer});
    }
  }
  bench_support::ratio_reporter reporter(table, per_iteration, "value read or record written");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return read_ok && write_ok ? 0 : 1;
}
