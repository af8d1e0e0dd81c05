// The header and records of "observations.csv", rendered here and written through the layer as
// whole records under "(A)".
#include "run/observations_csv.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include <recio/recio.hpp>

#include "run/run_files.hpp"

namespace soilcol {

namespace {

constexpr std::string_view text_record = "(A)";

// Room for one rendered real: sign, 17 digits, the point, "e", the exponent's sign and digits.
constexpr std::size_t real_room = 32;

void append_shortest(std::string& line, double v) {
  char text[real_room];
  const auto [end, error] = std::to_chars(text, text + sizeof text, v);
  if (error == std::errc()) line.append(text, end);
}

}  // namespace

// Two columns per point, in the order render_observation fills them, so both must change together.
// A point with node 3 and height 1.5 adds ",th_n3_z1.5[-],q_n3_z1.5[L/T]".
std::string observations_header(const std::vector<observation_point>& points) {
  std::string line = "step[-],time[T]";
  for (const observation_point& p : points) {
    std::string name = "_n" + std::to_string(p.node) + "_z";
    append_shortest(name, p.height);
    line += ",th" + name + "[-]";
    line += ",q" + name + "[L/T]";
  }
  return line;
}

void append_csv_real(std::string& line, double v) {
  // to_chars may put a sign before nan, so NaN is written by hand.
  if (std::isnan(v)) {
    line += "nan";
    return;
  }
  char text[real_room];
  // 16 digits after the point make 17 in all, enough to read back the same double: 0.1 becomes
  // 1.0000000000000001e-01.
  const auto [end, error] = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 16);
  if (error == std::errc()) line.append(text, end);
}

// q needs at least as many entries as th, since the loop runs over th and reads q at the same
// index unchecked.
void render_observation(std::string& line, int j, double dt, std::span<const double> th,
                        std::span<const double> q) {
  line.clear();
  char step[16];
  const auto [end, error] = std::to_chars(step, step + sizeof step, j);
  if (error == std::errc()) line.append(step, end);
  line += ',';
  append_csv_real(line, j * dt);
  for (std::size_t p = 0; p < th.size(); ++p) {
    line += ',';
    append_csv_real(line, th[p]);
    line += ',';
    append_csv_real(line, q[p]);
  }
}

observations_file::observations_file(const observation_plan& plan, double dt)
    : dt_(dt), header_(observations_header(plan.points)) {
  // A real with its comma takes at most 25 characters, below real_room, and 16 cover the step, so
  // a record fits without reallocating; two points reserve 16 + 32·5 = 176.
  line_.reserve(16 + real_room * (1 + 2 * plan.points.size()));
}

void observations_file::open() {
  recio::open_unit(files::observations.unit, files::observations.name);
  recio::write_record(files::observations.unit, text_record, std::string_view(header_));
}

// Comes after open(), which connects the unit and puts the header first; line_ is reused from
// record to record.
void observations_file::write(int j, std::span<const double> th, std::span<const double> q) {
  render_observation(line_, j, dt_, th, q);
  recio::write_record(files::observations.unit, text_record, std::string_view(line_));
}

void observations_file::close() { recio::close_unit(files::observations.unit); }

}  // namespace soilcol
