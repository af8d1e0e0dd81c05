// Reading and checking the top-flux series. Every fault, a failure to read the file too, is one
// refusal line, naming the line at fault where there is one, instead of the layer's failure
// report.
#include "run/topflux_file.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "model/number_text.hpp"
#include "run/optional_input.hpp"
#include "run/run_files.hpp"
#include "run/run_refusal.hpp"

namespace soilcol {

namespace {

// The registry's names are literals, so their text ends with a zero for open(2).
constexpr const char* file_name = files::topflux.name.data();

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string at_line(std::size_t line) {
  return "soilcol: refused: " + std::string(file_name) + " line " + std::to_string(line) + ": ";
}

// The next blank-separated word of rest, taken off it; empty at the end of the values (a note
// begins with #).
std::string_view next_word(std::string_view& rest) {
  std::size_t b = 0;
  while (b < rest.size() && is_blank(rest[b])) ++b;
  std::size_t e = b;
  while (e < rest.size() && !is_blank(rest[e]) && rest[e] != '#') ++e;
  const std::string_view word = rest.substr(b, e - b);
  rest.remove_prefix(e);
  return word;
}

// A finite decimal number, the whole word; an error text otherwise.
std::optional<double> number_of(std::string_view word, std::string& why) {
  std::string_view digits = word;
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec == std::errc::result_out_of_range) {
    why = "\"" + std::string(word) + "\" is beyond the range of a double";
    return std::nullopt;
  }
  if (ec != std::errc() || end != digits.data() + digits.size()) {
    why = "\"" + std::string(word) + "\" is not a number";
    return std::nullopt;
  }
  if (!std::isfinite(v)) {
    why = "\"" + std::string(word) + "\" is not a finite number";
    return std::nullopt;
  }
  return v;
}

}  // namespace

topflux_text parse_topflux(std::string_view text) {
  topflux_text out;
  std::size_t line = 0, previous_line = 0;
  while (!text.empty()) {
    ++line;
    const std::size_t end = text.find('\n');
    std::string_view rest = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::string_view first = next_word(rest);
    if (first.empty()) continue;  // a blank line or a note alone
    std::string why;
    const auto start = number_of(first, why);
    if (!start) return {{}, at_line(line) + "the start time " + why};
    const std::string_view second = next_word(rest);
    if (second.empty()) {
      return {{}, at_line(line) + "the flux is missing; a record holds a start time and a flux"};
    }
    const auto flux = number_of(second, why);
    if (!flux) return {{}, at_line(line) + "the flux " + why};
    const std::string_view third = next_word(rest);
    if (!third.empty()) {
      return {{}, at_line(line) + "\"" + std::string(third) +
                      "\" follows the flux; a record holds a start time and a flux (a note "
                      "begins with #)"};
    }
    if (out.records.empty() && *start > 0) {
      return {{}, at_line(line) + "the first record starts at " + shown(*start) +
                      ", after time 0; the series must hold from the start of the run"};
    }
    if (!out.records.empty() && !(*start > out.records.back().start)) {
      const auto [now, before] = shown_apart(*start, out.records.back().start);
      return {{}, at_line(line) + "the start time " + now + " is not after that of line " +
                      std::to_string(previous_line) + " (" + before +
                      "); the records must be in time order"};
    }
    out.records.push_back({*start, *flux});
    previous_line = line;
  }
  if (out.records.empty()) {
    out.refusal = "soilcol: refused: " + std::string(file_name) +
                  " holds no record; a record is a start time and a flux";
  }
  return out;
}

std::optional<std::vector<flux_record>> read_topflux_file() {
  const std::optional<optional_input> in = read_optional_input(file_name);
  if (!in) return std::nullopt;
  if (in->error != 0) {
    refuse_run("soilcol: refused: " + std::string(file_name) + " cannot be read: " +
               std::strerror(in->error));
  }
  topflux_text parsed = parse_topflux(in->text);
  if (!parsed.refusal.empty()) refuse_run(parsed.refusal);
  return std::move(parsed.records);
}

}  // namespace soilcol
