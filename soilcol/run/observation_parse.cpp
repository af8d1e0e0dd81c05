// The text of "observation.txt" read into a plan: one keyword a line with its values, notes after
// "#", every value checked against the run before the run opens any output.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "run/observation_file.hpp"

namespace soilcol {

namespace {

// '\r' counts as a blank, so a file with CRLF line ends parses like one with LF; '\n' is absent
// because the caller has already split the lines.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The next blank-separated word of the line, taken off its front; empty at the line's end.
std::string_view next_word(std::string_view& line) {
  std::size_t from = 0;
  while (from < line.size() && is_blank(line[from])) ++from;
  std::size_t to = from;
  while (to < line.size() && !is_blank(line[to])) ++to;
  const std::string_view word = line.substr(from, to - from);
  line.remove_prefix(to);
  return word;
}

// A word as a refusal quotes it: at most 40 characters, anything unprintable as '?'.
std::string quoted(std::string_view word) {
  std::string text = "\"";
  for (const char c : word.substr(0, 40)) text += c >= ' ' && c <= '~' ? c : '?';
  if (word.size() > 40) text += "...";
  return text + "\"";
}

// std::from_chars takes a minus but no plus, so one leading '+' is dropped here; a lone "+" stays
// and is then refused as no number.
std::string_view unsigned_part(std::string_view word) {
  return word.size() > 1 && word[0] == '+' ? word.substr(1) : word;
}

// A whole number or why not.
std::optional<int> whole_number(std::string_view word, std::string& why) {
  const std::string_view digits = unsigned_part(word);
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars moves end past all the digits even on overflow, so "99999999999" is called out of
  // range while "99999999999x" falls through to the refusal below.
  if (error == std::errc::result_out_of_range && end == digits.data() + digits.size()) {
    why = quoted(word) + " is out of the range of whole numbers";
    return std::nullopt;
  }
  if (error != std::errc() || end != digits.data() + digits.size()) {
    why = quoted(word) + " is not a whole number";
    return std::nullopt;
  }
  return value;
}

// A finite real or why not.
std::optional<double> real_number(std::string_view word, std::string& why) {
  const std::string_view digits = unsigned_part(word);
  double value = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (end != digits.data() + digits.size() ||
      (error != std::errc() && error != std::errc::result_out_of_range)) {
    why = quoted(word) + " is not a number";
    return std::nullopt;
  }
  // from_chars also accepts "inf" and "nan" without an error, so finiteness is tested separately.
  if (error == std::errc::result_out_of_range || !std::isfinite(value)) {
    why = quoted(word) + " is not a finite number";
    return std::nullopt;
  }
  return value;
}

std::string number(long long v) { return std::to_string(v); }

// The shortest text that reads back as v.
std::string real_text(double v) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, v);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

// The nearest node of a height: round(height/dz), halves to the higher node, or why not.
std::optional<int> node_of_height(std::string_view word, double height,
                                  const observation_frame& f, std::string& why) {
  // With dz = 0.5 a height of 1.25 gives x = 2.5, below = 2 and a remainder of 0.5, hence node 3;
  // a height of 1.2 gives 2.4 and node 2.
  const double x = height / f.dz;
  const double below = std::floor(x);
  const double nearest = x - below >= 0.5 ? below + 1 : below;
  // The negated form also catches NaN, which fails both comparisons; what passes fits an int, as
  // f.iz bounds it.
  if (!(nearest >= 1 && nearest <= f.iz)) {
    // The fabs bound keeps the cast to long long within its range, since converting a larger
    // double is undefined.
    why = "height " + quoted(word) + " is at node " +
          (std::isfinite(nearest) && std::fabs(nearest) < 1e18
               ? number(static_cast<long long>(nearest))
               : std::string("beyond any")) +
          ", outside the column's nodes 1 .. " + number(f.iz) +
          " (node 0 is the water table's and has no face below it)";
    return std::nullopt;
  }
  return static_cast<int>(nearest);
}

// The first step j >= 1 whose time j·dt, computed as the balance file's time column is, is at
// or after t; t lies in (0, tmax·dt].
int step_of_time(double t, const observation_frame& f) {
  // The division can round to the wrong side of a whole step, so the ceiling is a first guess and
  // the loops settle j by the product j·dt itself. With dt = 0.5 and t = 1.2 the guess is 3, kept
  // because 1.0 < 1.2 <= 1.5.
  const double guess = std::ceil(t / f.dt);
  // Clamping before the cast keeps a huge quotient in int range; it needs tmax >= 1, which the
  // caller checks first.
  int j = static_cast<int>(std::clamp(guess, 1.0, static_cast<double>(f.tmax)));
  while (j > 1 && (j - 1) * f.dt >= t) --j;
  while (j < f.tmax && j * f.dt < t) ++j;
  return j;
}

// Wording for the refusal only; the accepted words are compared one by one in parse_observations,
// so a new keyword has to be added in both places.
constexpr std::string_view keywords = "heights, nodes, every, steps and times";

}  // namespace

// Gathers nodes and steps over all lines, so a keyword may occur repeatedly and its values add up.
// The first bad value ends the parse with its line number; the plan is set only at the very end.
observation_parse parse_observations(std::string_view text, const observation_frame& f) {
  observation_parse result;
  std::vector<observation_point> points;
  std::unordered_set<int> seen_nodes;
  std::vector<int> intervals, listed;
  // Keeps the order in which nodes are first mentioned and drops repeats. The stored height is the
  // node's own: with dz = 0.5, "heights 1.25" and "nodes 3" give one point at 1.5.
  const auto add_node = [&](int node) {
    if (seen_nodes.insert(node).second) points.push_back({node, node * f.dz});
  };
  const auto refuse = [&result](int line, std::string why) {
    result.line = line;
    result.why = std::move(why);
    return result;
  };

  int line_number = 0;
  while (!text.empty()) {
    // Counted before anything is skipped, so blank lines and notes keep the number in step with
    // the file.
    ++line_number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    line = line.substr(0, line.find('#'));  // a note, or a comment line

    const std::string_view keyword = next_word(line);
    if (keyword.empty()) continue;
    const bool known = keyword == "heights" || keyword == "nodes" || keyword == "every" ||
                       keyword == "steps" || keyword == "times";
    if (!known) {
      return refuse(line_number, quoted(keyword) + " is no keyword; the keywords are " +
                                     std::string(keywords));
    }
    int values = 0;
    std::string why;
    for (std::string_view word = next_word(line); !word.empty(); word = next_word(line)) {
      ++values;
      if (keyword == "heights") {
        const std::optional<double> h = real_number(word, why);
        if (!h) return refuse(line_number, why);
        const std::optional<int> node = node_of_height(word, *h, f, why);
        if (!node) return refuse(line_number, why);
        add_node(*node);
      } else if (keyword == "times") {
        const std::optional<double> t = real_number(word, why);
        if (!t) return refuse(line_number, why);
        if (!(*t > 0)) return refuse(line_number, "time " + quoted(word) + " is not above 0");
        const double last = f.tmax * f.dt;
        // A run without steps is refused before step_of_time, which needs at least one. The limit
        // is the same product tmax·dt that function compares, so a time equal to it still finds a
        // step.
        if (f.tmax < 1 || *t > last) {
          return refuse(line_number, "time " + quoted(word) + " is after the run's last time " +
                                         real_text(last) + " (tmax·dt)");
        }
        listed.push_back(step_of_time(*t, f));
      } else {
        const std::optional<int> n = whole_number(word, why);
        if (!n) return refuse(line_number, why);
        if (keyword == "nodes") {
          if (*n < 1 || *n > f.iz) {
            return refuse(line_number, "node " + quoted(word) + " is outside the column's nodes 1 .. " +
                                           number(f.iz) +
                                           " (node 0 is the water table's and has no face below it)");
          }
          add_node(*n);
        } else if (keyword == "every") {
          if (*n < 1) return refuse(line_number, "every " + quoted(word) + " is not 1 or more");
          intervals.push_back(*n);
        } else {
          // Reached by "steps" alone, as the other four keywords have branches above; a further
          // keyword without its own branch would land here.
          if (*n < 1 || *n > f.tmax) {
            return refuse(line_number, "step " + quoted(word) + " is outside the run's steps 1 .. " +
                                           number(f.tmax));
          }
          listed.push_back(*n);
        }
      }
    }
    if (values == 0) return refuse(line_number, std::string(keyword) + " has no value");
  }

  if (points.empty()) return refuse(0, "it names no observed node (heights or nodes)");
  print_steps steps(std::move(intervals), std::move(listed), f.tmax);
  if (steps.empty()) {
    return refuse(0, "it asks for no print step within the run's " + number(f.tmax) + " steps");
  }
  result.plan = observation_plan{std::move(points), std::move(steps)};
  return result;
}

}  // namespace soilcol
