// The plain port as a whole process: the parameter files read as soilcol reads them, the computed
// starting profile, the plain one-thread stepping and the final profile written by soilcol's own
// writer, so that its steady.txt can be compared byte for byte with soilcol's.
#include <algorithm>
#include <cstddef>
#include <vector>

#include <recio/recio.hpp>

#include "model/parameters.hpp"
#include "plain_stepping.hpp"
#include "run/parameter_files.hpp"
#include "run/profile_files.hpp"

namespace {


void plain_run() {
  soilcol::soil_params s = soilcol::read_soil_file();
  s.a = soilcol::anchored_exponent(s.kv, s.r0, s.th0, s.thmax);
  s.b = soilcol::anchored_exponent(s.d0, s.dth0, s.th0, s.thmax);
  soilcol::run_texts texts;
  const soilcol::run_params r = soilcol::read_run_file(texts);
  const soilcol::column_params column = soilcol::column_of(s, r);

  // Start mode 1 only: the bench's runs all start from the computed profile.
  const std::size_t nodes = static_cast<std::size_t>(std::max(r.iz, 0)) + 1;
  std::vector<double> th(nodes, 0.0), q(nodes + 1, 0.0);
  plain::start_profile(column, s.th0, r.iz, th);
  plain::step_column(column, r.iz, r.tmax, th, q);
  soilcol::write_profile(soilcol::files::final_profile, r.iz, th, q);
  recio::stop_run();
}

}  // namespace

int main(int argc, char** argv) { recio::run_program(argc, argv, plain_run); }
