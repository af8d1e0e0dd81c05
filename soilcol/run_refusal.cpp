// The refusal ends the run before any output file is opened: it says why and aborts, through the
// layer's end so that the parameter files are closed like at any other end.
#include "run_refusal.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <recio/recio.hpp>

#include "number_text.hpp"

namespace soilcol {

namespace {

// A text longer than 511 characters is cut there. The arguments pass through C varargs
// unconverted, so each must have exactly the type its format item names; hence the casts to
// unsigned long long for %llu.
std::string text(const char* format, auto... values) {
  char line[512];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

}  // namespace

// A short column counts as if its top node were least_top_node. The node number is widened before
// 1 is added, so the largest 32-bit iz does not overflow.
std::uint64_t column_bytes(std::int32_t iz) {
  const std::uint64_t nodes = static_cast<std::uint64_t>(std::max(iz, least_top_node)) + 1;
  return columns_held * nodes * sizeof(double);
}

// A result of 0 means the size is unknown, and refusal then leaves out its memory test. A product
// beyond 64 bits becomes the largest value, which no column can exceed.
std::uint64_t physical_memory() {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(pages),
                             static_cast<std::uint64_t>(page_size), &bytes)) {
    return UINT64_MAX;
  }
  return bytes;
#else
  return 0;
#endif
}

// The order matters: column_bytes is reached only with an iz inside the index bounds, so a
// negative iz is never sized as a short column.
std::optional<std::string> refusal(std::int32_t iz, std::uint64_t memory) {
  if (iz < 0) {
    return text("soilcol: refused: iz = %d in parameter.txt leaves the column without a node; "
                "iz must be 0 or more",
                iz);
  }
  if (iz > largest_top_node) {
    return text("soilcol: refused: iz = %d in parameter.txt is above %d, the largest top node "
                "soilcol can index",
                iz, largest_top_node);
  }
  const std::uint64_t bytes = column_bytes(iz);
  if (memory > 0 && bytes > memory) {
    return text("soilcol: refused: iz = %d in parameter.txt needs %llu bytes for the columns of "
                "the run, more than the %llu bytes of physical memory",
                iz, static_cast<unsigned long long>(bytes),
                static_cast<unsigned long long>(memory));
  }
  return std::nullopt;
}

// Written as a negation so that NaN is refused along with zero and negative values. If both are
// bad, only dz is named.
std::optional<std::string> step_refusal(double dz, double dt) {
  const auto not_positive = [](const char* name, double v, const char* what) {
    return std::string("soilcol: refused: ") + name + " = " + shown(v) +
           " in parameter.txt is not above 0; the " + what + " must be positive";
  };
  if (!(dz > 0)) return not_positive("dz", dz, "node spacing");
  if (!(dt > 0)) return not_positive("dt", dt, "time step");
  return std::nullopt;
}

[[noreturn]] void refuse_run(const std::string& why) { recio::abort_run(why); }

}  // namespace soilcol
