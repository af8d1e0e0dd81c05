// The report state that the layer's state owner keeps for a failure report: the current unit,
// the layout text cut to its reportable length, and the kind of the latest statement, as each
// statement, completed or failed at its begin, leaves them.
#include "state/layer_state.hpp"

#include <cstdint>
#include <functional>
#include <string>

#include "layer_fixture.hpp"
#include "process.hpp"

namespace {

using recio::detail::layer;
using recio::detail::layer_state;
using test_support::temp_folder;

// The state as the report's lines show it: "unit N" or "internal", the layout shown (or
// "none"), the four words of the kind.
std::string shown_state() {
  const layer_state& s = layer();
  std::string text = s.current_unit >= 0 ? "unit " + std::to_string(s.current_unit) : "internal";
  text += " | ";
  text += s.layout_set ? std::string(s.layout.substr(0, s.layout_length)) : "none";
  text += " | ";
  text += s.kind.reading ? "reading " : "writing ";
  text += s.kind.sequential ? "sequential " : "direct ";
  text += s.kind.formatted ? "formatted " : "unformatted ";
  text += s.kind.external ? "external" : "internal";
  return text;
}

struct step_row {
  int line;
  const char* what;
  std::function<void(const std::string& folder)> statement;  // may fail: the failure is caught
  std::string state;
};

class report_state : public layer_test {};

// One run of statements in this order, each row the state it leaves.
TEST_F(report_state, follows_each_statement_as_the_report_shows_it) {
  temp_folder folder;
  feed("1 2\n  12\n");
  std::int32_t n = 0;
  const step_row steps[] = {
      {__LINE__, "fresh layer", [](const std::string&) {},
       "internal | none | writing direct unformatted internal"},
      {__LINE__, "open_unit sets external only",
       [](const std::string& f) { recio::open_unit(20, f + "/log.txt"); },
       "unit 20 | none | writing direct unformatted external"},
      {__LINE__, "read_values leaves its layout text set",
       [&](const std::string&) { recio::read_values(in_unit, n); },
       "unit 8 | list io | reading sequential formatted external"},
      {__LINE__, "open_unit after a read keeps the other words",
       [](const std::string& f) { recio::open_unit(21, f + "/other.txt"); },
       "unit 21 | list io | reading sequential formatted external"},
      {__LINE__, "write_record clears its layout at its end",
       [](const std::string&) { recio::write_record(out_unit, "(I4)", 1); },
       "unit 7 | none | writing sequential formatted external"},
      {__LINE__, "a refused unit number keeps the previous unit and sets the kind",
       [&](const std::string&) { recio::read_record(100, "(I4)", n); },
       "unit 7 | none | reading sequential formatted external"},
      {__LINE__, "a layout that cannot be parsed shows up to its first closing parenthesis",
       [](const std::string&) { recio::write_record(out_unit, "(I4,Q)(I9)", 1); },
       "unit 7 | (I4,Q) | writing sequential formatted external"},
      {__LINE__, "a failing field shows the layout through the end of its outer list",
       [&](const std::string&) { recio::read_record(in_unit, "(I4)(I9)", n, n); },
       "unit 8 | (I4) | reading sequential formatted external"},
  };
  for (const step_row& step : steps) {
    SCOPED_TRACE(::testing::Message() << step.line << ": " << step.what);
    try {
      step.statement(folder.path().string());
    } catch (const recio::testing::run_failure&) {
    }
    EXPECT_EQ(shown_state(), step.state);
  }
}

}  // namespace
