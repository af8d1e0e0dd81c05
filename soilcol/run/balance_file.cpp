// Balance records under "(I10,7(1X,E17.10))", 136 characters; the two header records begin
// with "#" so that plotting tools take them for comments, and name each column right above it.
#include "run/balance_file.hpp"

#include <string_view>

#include <recio/recio.hpp>

#include "run/run_files.hpp"

namespace soilcol {

namespace {

constexpr int balance_unit = files::balance.unit;

constexpr std::string_view balance_record = "(I10,7(1X,E17.10))";
constexpr std::string_view series_record = "(I10,9(1X,E17.10))";
constexpr std::string_view header_record = "(A)";

// L and T are the length and time units of dz and dt; water amounts are depths of water
// (volume per unit area), as the fluxes are.
constexpr std::string_view names =
    "#     step              time            inflow          drainage"
    "           storage    storage change          residual   steady distance";
constexpr std::string_view units =
    "#        -                 T                 L                 L"
    "                 L                 L                 L                 -";
static_assert(names.size() == 136 && units.size() == 136);
constexpr std::string_view series_names = "            runoff unmet evaporation";
constexpr std::string_view series_units = "                 L                 L";
static_assert(series_names.size() == 36 && series_units.size() == 36);

}  // namespace

void open_balance_file(bool with_series) {
  recio::open_unit(balance_unit, files::balance.name);
  if (with_series) {
    recio::write_record(balance_unit, "(2A)", names, series_names);
    recio::write_record(balance_unit, "(2A)", units, series_units);
  } else {
    recio::write_record(balance_unit, header_record, names);
    recio::write_record(balance_unit, header_record, units);
  }
}

void write_balance_record(const balance_figures& f, bool with_series) {
  if (with_series) {
    recio::write_record(balance_unit, series_record, f.step, f.time, f.inflow, f.drainage,
                        f.storage, f.storage_change, f.residual, f.steady_distance, f.runoff,
                        f.unmet);
  } else {
    recio::write_record(balance_unit, balance_record, f.step, f.time, f.inflow, f.drainage,
                        f.storage, f.storage_change, f.residual, f.steady_distance);
  }
}

void close_balance_file() { recio::close_unit(balance_unit); }

}  // namespace soilcol
