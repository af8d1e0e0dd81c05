// Failure reports as the record layer writes them.
#include "failure_report.hpp"

namespace test_support {

// Pass first without its final newline, since one is added here; an empty layout drops the whole
// "last format" line.
std::string failure_report(const std::string& first, const report_state& state) {
  std::string text = first + "\napparent state: " + state.unit + "\n";
  if (!state.layout.empty()) text += "last format: " + state.layout + "\n";
  return text + "lately " + state.kind + " IO\n";
}

// The result fits report_state::unit as it is, because failure_report adds no "unit" of its own.
std::string unit_named(int unit, const std::string& file) {
  const std::string number = "unit " + std::to_string(unit);
  return file.empty() ? number + " (unnamed)" : number + " named " + file;
}

}  // namespace test_support
