// The refusal ends the run before any output file is opened: it says why and aborts, through the
// layer's end so that the parameter files are closed like at any other end.
#include "run/run_refusal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <recio/recio.hpp>

#include "model/number_text.hpp"

namespace soilcol {

namespace {

std::string text(const char* format, auto... values) {
  char line[512];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

// The value as the user wrote it, or its digits where the text was not kept.
std::string quoted(std::int32_t value, std::string_view written) {
  return written.empty() ? std::to_string(value) : std::string(written);
}

}  // namespace

std::uint64_t column_bytes(std::int32_t iz) {
  const std::uint64_t nodes = static_cast<std::uint64_t>(std::max(iz, least_top_node)) + 1;
  return columns_held * nodes * sizeof(double);
}

std::optional<std::string> refusal(std::int32_t iz, std::string_view iz_text,
                                   const std::optional<memory_bound>& room) {
  const std::string iz_as_written = quoted(iz, iz_text);
  if (iz < 0) {
    return text("soilcol: refused: iz = %s in parameter.txt leaves the column without a node; "
                "iz must be 0 or more",
                iz_as_written.c_str());
  }
  if (iz > largest_top_node) {
    return text("soilcol: refused: iz = %s in parameter.txt is above %d, the largest top node "
                "soilcol can index",
                iz_as_written.c_str(), largest_top_node);
  }
  const std::uint64_t bytes = column_bytes(iz);
  if (room && bytes > room->bytes) {
    const std::string source(room->source);
    return text("soilcol: refused: iz = %s in parameter.txt needs %llu bytes for the columns of "
                "the run, more than the %llu bytes %s",
                iz_as_written.c_str(), static_cast<unsigned long long>(bytes),
                static_cast<unsigned long long>(room->bytes), source.c_str());
  }
  return std::nullopt;
}

std::optional<std::string> step_refusal(double dz, double dt, std::int32_t iz) {
  const auto refused = [](const char* name, double v, const char* why) {
    return std::string("soilcol: refused: ") + name + " = " + shown(v) + " in parameter.txt " +
           why;
  };
  if (iz >= 1 && !(dz > 0)) {
    return refused("dz", dz, "is not above 0; the node spacing must be positive");
  }
  if (std::isnan(dt)) return refused("dt", dt, "is not a number; the time step must be 0 or more");
  if (dt < 0) return refused("dt", dt, "is below 0; the time step must be 0 or more");
  return std::nullopt;
}

[[noreturn]] void refuse_run(const std::string& why) { recio::abort_run(why); }

}  // namespace soilcol
