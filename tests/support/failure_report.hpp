// The text the record layer writes on standard error when a statement fails, built from its
// parts so that a test states only what differs from a free-form read of standard input.
#pragma once

#include <string>

namespace test_support {

// What the report says of the statement that failed.
struct report_state {
  std::string unit = "unit 5 (unnamed)";  // as the report names it: see unit_named
  std::string layout = "list io";         // the last layout; empty: none was set
  std::string kind = "reading sequential formatted external";
};

// The first line (or lines) of the report, then the state of the statement.
std::string failure_report(const std::string& first, const report_state& state = {});

// The name of a unit as a report gives it: "unit 20 (unnamed)", "unit 10 named <file>".
std::string unit_named(int unit, const std::string& file = {});

}  // namespace test_support
