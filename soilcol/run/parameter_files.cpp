// The soil file and the run file, read one value per line.
// Each value is its own free-form read, so each starts on a fresh line and a note after the
// value on its line is skipped.
#include "run/parameter_files.hpp"

#include <recio/recio.hpp>

namespace soilcol {

namespace {
constexpr int soil_unit = 10;
constexpr int run_unit = 11;
}  // namespace

soil_params read_soil_file() {
  soil_params s{};
  recio::open_unit(soil_unit, "../05_soil/parameter.txt");
  recio::read_values(soil_unit, s.r0);
  recio::read_values(soil_unit, s.thmin);
  recio::read_values(soil_unit, s.thmax);
  recio::read_values(soil_unit, s.th0);
  recio::read_values(soil_unit, s.kv);
  recio::read_values(soil_unit, s.d0);
  recio::read_values(soil_unit, s.dth0);
  recio::read_values(soil_unit, s.p);
  recio::close_unit(soil_unit);
  return s;
}

run_params read_run_file(run_texts& texts) {
  run_params r{};
  recio::open_unit(run_unit, "parameter.txt");
  recio::read_values(run_unit, recio::as_written{r.dz, texts.dz});
  recio::read_values(run_unit, recio::as_written{r.iz, texts.iz});
  recio::read_values(run_unit, recio::as_written{r.dt, texts.dt});
  recio::read_values(run_unit, recio::as_written{r.tmax, texts.tmax});
  recio::read_values(run_unit, recio::as_written{r.cnt, texts.cnt});
  recio::close_unit(run_unit);
  return r;
}

}  // namespace soilcol
