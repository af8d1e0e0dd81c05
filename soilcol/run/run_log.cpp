// Log records: an 11-character label and one value, a real under E17.10 or an integer under I7.
#include "run/run_log.hpp"

#include <string_view>

#include <recio/recio.hpp>

#include "model/hydraulics.hpp"

namespace soilcol {

namespace {

// The real-valued records are written under the text that holds the real layout directly in
// front of the integer one; a layout ends at the parenthesis that closes its first one, so
// only "(A,E17.10)" is in force there. The integer layout is the tail of the same text.
constexpr std::string_view real_record = "(A,E17.10)(A,I7)";
constexpr std::string_view int_record = real_record.substr(10);
static_assert(int_record == "(A,I7)");

constexpr std::string_view progress_record = "(I4,A3,I4,3(2X,F12.10))";

}  // namespace

void write_log_header(const soil_params& s, const run_params& r) {
  recio::write_record(files::log.unit, real_record, "# kv     = ", s.kv);
  recio::write_record(files::log.unit, real_record, "# a      = ", s.a);
  recio::write_record(files::log.unit, real_record, "# d0     = ", s.d0);
  recio::write_record(files::log.unit, real_record, "# b      = ", s.b);
  recio::write_record(files::log.unit, real_record, "# thmin  = ", s.thmin);
  recio::write_record(files::log.unit, real_record, "# thmax  = ", s.thmax);
  recio::write_record(files::log.unit, real_record, "# th0    = ", s.th0);
  recio::write_record(files::log.unit, real_record, "# r0     = ", s.r0);
  recio::write_record(files::log.unit, real_record, "# p      = ", s.p);
  recio::write_record(files::log.unit, real_record, "# k(th0) = ", k(s.kv, s.a, s.th0, s.thmin, s.thmax));
  recio::write_record(files::log.unit, real_record, "# d(th0) = ", d(s.d0, s.b, s.th0, s.thmin, s.thmax));
  recio::write_record(files::log.unit, real_record, "# dz     = ", r.dz);
  recio::write_record(files::log.unit, int_record, "# iz     = ", r.iz);
  recio::write_record(files::log.unit, real_record, "# dt     = ", r.dt);
  recio::write_record(files::log.unit, int_record, "# tmax   = ", r.tmax);
  recio::write_record(files::log.unit, int_record, "# cnt    = ", r.cnt);
}

void write_progress_line(int unit, std::int32_t interval, std::int32_t intervals, double th10,
                         double th100, double th1000) {
  recio::write_record(unit, progress_record, interval, " / ", intervals, th10, th100, th1000);
}

}  // namespace soilcol
