// Profile records under "(I4,2X,F12.10,2X,E17.10)": node index, water content, face flux.
#include "run/profile_files.hpp"

#include <cstdint>

#include <recio/recio.hpp>

namespace soilcol {

namespace {
constexpr std::string_view profile_record = "(I4,2X,F12.10,2X,E17.10)";
}  // namespace

void read_start_profile(int iz, std::span<double> th) {
  recio::open_unit(files::start_profile.unit, files::start_profile.name);
  for (std::int32_t i = 0; i <= iz; ++i) {
    // The index column is never compared with i: the records are taken in file order. Its
    // field holds asterisks from node 10000 on, which are taken for an index too.
    recio::read_values(files::start_profile.unit, recio::discarded, th[i]);
  }
  recio::close_unit(files::start_profile.unit);
}

void write_profile(const folder_file& file, int iz, std::span<const double> th,
                   std::span<const double> q) {
  // Written whole or not at all: a run ended on the way leaves the earlier profile in place.
  recio::open_unit(file.unit, file.name, recio::binding::whole_file);
  for (std::int32_t i = 0; i <= iz; ++i) {
    recio::write_record(file.unit, profile_record, i, th[i], q[i + 1]);
  }
  recio::close_unit(file.unit);
}

}  // namespace soilcol
