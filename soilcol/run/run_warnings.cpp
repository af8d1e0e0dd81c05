// The warning texts, in plain ASCII; numbers are shown with six significant digits (more where
// six would hide the difference that a warning is about).
#include "run/run_warnings.hpp"

#include <cmath>
#include <cstdio>
#include <string_view>

#include <recio/recio.hpp>

#include "model/number_text.hpp"
#include "run/run_files.hpp"

namespace soilcol {

namespace {

// The words that place a figure: its water content, and v and d there.
std::string where(const tightest_point& w) {
  // The parenthesis opened here stays open: the callers append dt or dz and close it themselves,
  // so a new caller must do the same.
  return " at water content " + shown(w.th) + " (v = dk/dth = " + shown(w.v) +
         ", d = " + shown(w.d);
}

// Whether the profile files' F12.10 field holds th: up to ten decimals before ten ("9.9999999999")
// and, with the "0" before the point given up, above -1 ("-.9999999999"), after rounding.
bool fits_profile_field(double th) {
  if (!std::isfinite(th)) return true;  // written as nan or inf, and warned of as not finite
  char text[400];
  // Rounding comes before the width test, because it can add a digit: 9.99999999996 becomes
  // "10.0000000000", its point moves from index 1 to index 2, and the value is turned down. The
  // buffer has room for the largest double, which needs 309 digits before the point.
  std::snprintf(text, sizeof text, "%.10f", std::fabs(th));
  const std::string_view digits(text);
  const std::size_t point = digits.find('.');
  if (point != 1) return false;
  // A minus sign takes the place of the leading zero, so -0.5 fits as "-.5000000000", while
  // -0.99999999999 rounds to a leading 1 and does not.
  return !(th < 0) || digits[0] == '0';
}

// Node 0 counts too, so the total is iz + 1; it is formed in 64 bits so that the largest int
// cannot overflow.
std::string node_count(long long n, int iz) {
  return std::to_string(n) + " of " + std::to_string(static_cast<long long>(iz) + 1);
}

std::string shown_or_nan(double v) {
  if (std::isnan(v)) return "nan";
  return shown(v);
}

}  // namespace

// The comparison is negated so that a NaN figure, like one exactly at the limit, gives no warning.
// The dt offered is the limit solved for dt: with dz = 1 and d = 2 it is 1 / (2 * 2) = 0.25, which
// puts d*dt/dz^2 back at 1/2.
std::optional<std::string> diffusive_limit_warning(const column_params& p, water_content_span r) {
  const auto w = diffusive_number(p, r);
  if (!w || !(w->figure > diffusive_limit)) return std::nullopt;
  const double dz2 = p.dz * p.dz;
  return "soilcol: warning: diffusive limit: d*dt/dz^2 = " +
         shown_apart(w->figure, diffusive_limit).first + " exceeds 1/2 at water content " +
         shown(w->th) + " (d = " + shown(w->d) + ", dt = " + shown(p.dt) + ", dz = " +
         shown(p.dz) + "), so errors grow from node to node; a dt up to " +
         shown_at_most(dz2 / (2 * w->d)) + " keeps it within 1/2";
}

// Solving v^2*dt/d = 4 for dt gives 4*d/v^2: with v = 2 and d = 1 the warning offers a dt of 1. A
// v of 0 makes the figure 0, so the division by v^2 is not reached with it.
std::optional<std::string> gravity_limit_warning(const column_params& p, water_content_span r) {
  const auto w = gravity_number(p, r);
  if (!w || !(w->figure > gravity_limit)) return std::nullopt;
  return "soilcol: warning: gravity limit: v^2*dt/d = " +
         shown_apart(w->figure, gravity_limit).first + " exceeds 4" + where(*w) +
         ", dt = " + shown(p.dt) +
         "), so errors grow in place and the run does not settle; a dt up to " +
         shown_at_most(gravity_limit * w->d / (w->v * w->v)) + " keeps it within 4";
}

// The time step plays no part in this limit, so the remedy offered is a smaller dz. The absolute
// value keeps that dz positive where v is negative: v = -4 and d = 1 give 2 * 1 / 4 = 0.5.
std::optional<std::string> peclet_warning(const column_params& p, water_content_span r) {
  const auto w = peclet_number(p, r);
  if (!w || !(w->figure > peclet_limit)) return std::nullopt;
  return "soilcol: warning: cell Peclet number v*dz/d = " +
         shown_apart(w->figure, peclet_limit).first + " exceeds 2" + where(*w) +
         ", dz = " + shown(p.dz) +
         "), so the profile zigzags from node to node there, its steady state too; a dz up to " +
         shown_at_most(peclet_limit * w->d / std::fabs(w->v)) + " keeps it within 2";
}

std::optional<std::string> inflow_warning(const column_params& p) {
  const double inflow = p.p * p.r0;
  if (!(inflow > p.kv)) return std::nullopt;
  // Both numbers appear in the line, so they are formatted as a pair: an inflow barely above kv
  // must not print as the same digits.
  const auto [shown_inflow, shown_kv] = shown_apart(inflow, p.kv);
  return "soilcol: warning: the inflow p*r0 = " + shown_inflow +
         " exceeds the saturated conductivity kv = " + shown_kv +
         "; with no ponding in this model the water contents will rise above thmax";
}

// Only an exact zero of either sign counts. A negative or NaN dt passes here without a line, since
// step_refusal deals with those.
std::optional<std::string> nothing_moves_warning(const column_params& p) {
  if (p.dt != 0) return std::nullopt;
  return "soilcol: warning: dt = 0: no water moves in this run; it ends with the starting profile "
         "and its fluxes";
}

// One pass over the nodes counts each kind of fault and keeps its first or worst node; a second
// pass looks for zigzags. The lines then come out in a fixed order, and an empty result means
// nothing to report. th must hold at least iz + 1 entries. The node indices stay at -1 until their
// count rises above 0, so each is used only behind a test of its count.
std::vector<std::string> profile_warnings(std::span<const double> th, int iz, double thmin,
                                          double thmax) {
  long long not_finite = 0, below_zero = 0, below_thmin = 0, above = 0, unwritable = 0;
  int first_not_finite = -1, lowest = -1, wettest = -1, first_unwritable = -1, last_unwritable = -1;
  for (int i = 0; i <= iz; ++i) {
    // A value that is not finite passes this test, so no node is counted both here and as not
    // finite. A finite value can still be counted here and also as outside thmin or thmax.
    if (!fits_profile_field(th[i])) {
      if (unwritable++ == 0) first_unwritable = i;
      last_unwritable = i;
    }
    if (!std::isfinite(th[i])) {
      if (not_finite++ == 0) first_not_finite = i;
      // Skipping the rest keeps NaN and infinity out of lowest and wettest; a NaN held there would
      // make each later comparison false and freeze the index.
      continue;
    }
    if (th[i] < thmin) {
      ++below_thmin;
      if (th[i] < 0) ++below_zero;
      // Where some value is below zero, the lowest below thmin is also the lowest below zero, so
      // this one index serves both warnings. Of equal values the first node is kept.
      if (lowest < 0 || th[i] < th[lowest]) lowest = i;
    } else if (th[i] > thmax) {
      ++above;
      if (wettest < 0 || th[i] > th[wettest]) wettest = i;
    }
  }

  // A zigzag: turning nodes next to each other. One turning node alone is a smooth extremum.
  const auto turns = [&](int i) {
    // Reads both neighbours, so i must lie in 1 .. iz - 1.
    const double down = th[i] - th[i - 1], up = th[i + 1] - th[i];
    // A difference that is NaN or infinite makes no turn, so a column that has blown up is not
    // reported as a zigzag on that account.
    return std::isfinite(down) && std::isfinite(up) && std::fabs(down) > flat_difference &&
           std::fabs(up) > flat_difference &&
           (down > 0) != (up > 0);
  };
  long long zigzag = 0;
  int first_zigzag = -1;
  for (int i = 1; i < iz; ++i) {
    // The tests i > 1 and i + 1 < iz keep turns from reading th[-1] or th[iz + 1]. For 0.2, 0.3,
    // 0.2, 0.3 nodes 1 and 2 both turn and both count; for 0.2, 0.3, 0.2 node 1 turns alone and is
    // left out.
    if (!turns(i) || !((i > 1 && turns(i - 1)) || (i + 1 < iz && turns(i + 1)))) continue;
    if (zigzag++ == 0) first_zigzag = i;
  }

  std::vector<std::string> lines;
  const std::string end = " at the end of the run";
  if (not_finite > 0) {
    lines.push_back("soilcol: warning: " + node_count(not_finite, iz) +
                    " water contents are not finite" + end + " (the first, " +
                    shown_or_nan(th[first_not_finite]) + ", at node " +
                    std::to_string(first_not_finite) + ")");
  }
  if (below_zero > 0) {
    lines.push_back("soilcol: warning: " + node_count(below_zero, iz) +
                    " water contents are below zero" + end + " (the lowest, " +
                    shown(th[lowest]) + ", at node " + std::to_string(lowest) + ")");
  }
  if (below_thmin > 0) {
    // The shortfall is given as a positive amount: a lowest value of 0.03 under a thmin of 0.05 is
    // reported as 0.02.
    lines.push_back("soilcol: warning: " + node_count(below_thmin, iz) +
                    " water contents are below thmin = " + shown(thmin) + end + ", by up to " +
                    shown(thmin - th[lowest]) + " (at node " + std::to_string(lowest) + ")");
  }
  if (above > 0) {
    lines.push_back("soilcol: warning: " + node_count(above, iz) +
                    " water contents exceed thmax = " + shown(thmax) + end + ", by up to " +
                    shown(th[wettest] - thmax) + " (at node " + std::to_string(wettest) + ")");
  }
  if (unwritable > 0) {
    // The range runs from the first such node to the last; nodes between them may fit the field,
    // so the count can be smaller than the range.
    const std::string nodes = unwritable == 1 ? "node " + std::to_string(first_unwritable)
                                              : "nodes " + std::to_string(first_unwritable) +
                                                    " to " + std::to_string(last_unwritable);
    lines.push_back("soilcol: warning: " + node_count(unwritable, iz) +
                    " water contents do not fit the F12.10 field of steady.txt and steady.tmp, "
                    "which hold asterisks for them (" + nodes + "; node " +
                    std::to_string(first_unwritable) + " holds " + shown(th[first_unwritable]) +
                    "): a run in start mode 2 cannot go on from this profile");
  }
  if (zigzag > 0) {
    lines.push_back("soilcol: warning: the profile zigzags" + end + ": " +
                    std::to_string(zigzag) +
                    " nodes lie above or below both neighbours next to another such node (the "
                    "first at node " +
                    std::to_string(first_zigzag) + ")");
  }
  return lines;
}

void warn(const std::string& line) {
  // The line is passed as data under the format (A), so characters in it are not taken as format
  // items.
  recio::write_record(error_unit, "(A)", std::string_view(line));
}

}  // namespace soilcol
