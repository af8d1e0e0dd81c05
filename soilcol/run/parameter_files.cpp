// The soil file and the run file, read one value per line.
// Each value is its own free-form read, so each starts on a fresh line and a note after the
// value on its line is skipped.
#include "run/parameter_files.hpp"

#include <recio/recio.hpp>

#include "run/run_files.hpp"

namespace soilcol {

namespace {
}  // namespace

soil_params read_soil_file() {
  soil_params s{};
  recio::open_unit(files::soil.unit, files::soil.name);
  recio::read_values(files::soil.unit, s.r0);
  recio::read_values(files::soil.unit, s.thmin);
  recio::read_values(files::soil.unit, s.thmax);
  recio::read_values(files::soil.unit, s.th0);
  recio::read_values(files::soil.unit, s.kv);
  recio::read_values(files::soil.unit, s.d0);
  recio::read_values(files::soil.unit, s.dth0);
  recio::read_values(files::soil.unit, s.p);
  recio::close_unit(files::soil.unit);
  return s;
}

run_params read_run_file(run_texts& texts) {
  run_params r{};
  recio::open_unit(files::run.unit, files::run.name);
  recio::read_values(files::run.unit, recio::as_written{r.dz, texts.dz});
  recio::read_values(files::run.unit, recio::as_written{r.iz, texts.iz});
  recio::read_values(files::run.unit, recio::as_written{r.dt, texts.dt});
  recio::read_values(files::run.unit, recio::as_written{r.tmax, texts.tmax});
  recio::read_values(files::run.unit, recio::as_written{r.cnt, texts.cnt});
  recio::close_unit(files::run.unit);
  return r;
}

}  // namespace soilcol
