// "observation.txt" read whole before any output file is opened; a failure to read it ends the
// run with the layer's failure report.
#include <string>

#include <recio/recio.hpp>

#include "run/observation_file.hpp"
#include "run/optional_input.hpp"
#include "run/run_files.hpp"
#include "run/run_refusal.hpp"

namespace soilcol {

namespace {

// The registry's names are literals, so their text ends with a zero for open(2).
constexpr const char* observation_name = files::observation.name.data();

[[noreturn]] void fail_reading(int err, const char* label) {
  recio::fail_run(static_cast<recio::failure>(err), label,
                  std::string("soilcol: ") + observation_name + " cannot be read");
}

}  // namespace

std::optional<observation_plan> read_observation_file(const observation_frame& frame) {
  const std::optional<optional_input> in = read_optional_input(observation_name);
  if (!in) return std::nullopt;
  if (in->error != 0) fail_reading(in->error, in->call);
  observation_parse parsed = parse_observations(in->text, frame);
  if (!parsed.plan) {
    const std::string where = parsed.line > 0 ? "line " + std::to_string(parsed.line) + " of " : "";
    refuse_run("soilcol: refused: " + where + observation_name + ": " + parsed.why);
  }
  return std::move(parsed.plan);
}

}  // namespace soilcol
