// The daily driver: reads the site and the announced day records from unit 5 and writes each
// day's scaled evaporation with running totals to unit 6.
#include "driver.hpp"

#include <cstdint>
#include <string>
#include <recio/recio.hpp>

#include "evaporation.hpp"
#include "solar.hpp"

namespace evapday {
namespace {

// A month the day table cannot answer would read outside it. The report opens with a line
// naming the value, and its state lines still show the read that brought the value in.
[[noreturn]] void refuse_month(std::int32_t month) {
  recio::fail_run(bad_month_failure, bad_month_label,
                  "evapday: month " + std::to_string(month) + " outside 1 to 13");
}

}  // namespace

void main_routine() {
  double total_e = 0.0;
  double total_pass = 0.0;

  // Values a read leaves unassigned keep what they held: zero before the first record.
  double alb = 0.0;
  double scale = 0.0;
  double lat = 0.0;
  double z = 0.0;
  std::int32_t days = 0;
  recio::read_values(5, alb, scale, lat, z, days);

  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  double t = 0.0;
  double rh = 0.0;
  double sun = 0.0;
  double u = 0.0;
  double pass = 0.0;
  for (std::int32_t i = 0; i < days; ++i) {
    recio::read_values(5, year, month, day, t, rh, sun, u, pass);
    if (!month_in_table(month)) refuse_month(month);

    const double e = et(alb, lat, z, year, month, day, t, rh, sun, u) * scale;
    // Totals first, so every line's totals include its own day.
    total_e = total_e + e;
    total_pass = total_pass + pass;
    // A day of year beyond 32 bits has ten digits, as the nearest 32-bit value has: the I3
    // field shows asterisks for either, so the line is the one the exact day would give.
    recio::write_record(6, result_layout, year, month, day, nearest_int32(doy(year, month, day)), e,
                        total_e, pass, total_pass);
  }
  recio::stop_run();
}

}  // namespace evapday
