// Layout parsing stated as the step lists it gives, layouts that cannot be parsed, how much of a
// text a report shows, and the reuse of a parse while the same layout text comes again.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "layer_fixture.hpp"
#include "writing/layout.hpp"

namespace recio::detail {

// Failure messages show a step as its kind and the fields it holds.
void PrintTo(const layout_step& s, std::ostream* os) {
  static const char* const names[] = {"return_mark", "reversion", "group_end", "count", "I",
                                      "F",           "E",         "A",         "Aw",    "X"};
  *os << names[static_cast<int>(s.kind)] << "{index " << s.index << ", repeats " << s.repeats
      << ", width " << s.width << ", decimals " << s.decimals << ", columns " << s.columns << "}";
}

}  // namespace recio::detail

namespace {

using recio::detail::layout_parse;
using recio::detail::layout_step;
using recio::detail::parse_layout;
using recio::detail::parsed_layout;
using recio::detail::step_kind;

layout_step ret(int index) { return {.kind = step_kind::return_mark, .index = index}; }
layout_step rev(int index) { return {.kind = step_kind::reversion, .index = index}; }
layout_step end() { return {.kind = step_kind::group_end}; }
layout_step count(int repeats) { return {.kind = step_kind::count, .repeats = repeats}; }
layout_step i(int width) { return {.kind = step_kind::i, .width = width}; }
layout_step f(int width, int decimals) { return {.kind = step_kind::f, .width = width, .decimals = decimals}; }
layout_step e(int width, int decimals) { return {.kind = step_kind::e, .width = width, .decimals = decimals}; }
layout_step a() { return {.kind = step_kind::a}; }
layout_step aw(int width) { return {.kind = step_kind::aw, .width = width}; }
layout_step x(int columns) { return {.kind = step_kind::x, .columns = columns}; }

std::vector<layout_step> steps_of(const parsed_layout& l) {
  return {l.steps.begin(), l.steps.begin() + l.size};
}

// A fresh parse of text, as the first statement of a run does it.
parsed_layout& fresh_parse(std::string_view text, bool& parsed) {
  static parsed_layout l;
  l = parsed_layout{};
  parsed = parse_layout(text, l) == layout_parse::parsed;
  return l;
}

struct steps_case {
  int line;
  std::string text;
  std::vector<layout_step> steps;
  std::size_t report_length;
};

TEST(layout_steps, layouts_parse_into_these_steps) {
  const steps_case cases[] = {
      {__LINE__, "(A,E17.10)", {ret(0), count(1), a(), count(1), e(17, 10), rev(0)}, 10},
      // The parse ends at the ")" that closes the first "(": the second layout is not read.
      {__LINE__, "(A,E17.10)(A,I7)", {ret(0), count(1), a(), count(1), e(17, 10), rev(0)}, 10},
      {__LINE__, "(A,I7)", {ret(0), count(1), a(), count(1), i(7), rev(0)}, 6},
      // The reversion names the count step of the last group directly inside the outer list.
      {__LINE__, "(I4,A3,I4,3(2X,F12.10))",
       {ret(0), count(1), i(4), count(1), aw(3), count(1), i(4), count(3), ret(7), x(2), count(1),
        f(12, 10), end(), rev(7)},
       23},
      {__LINE__, "(200(1X,F6.1))", {ret(0), count(200), ret(1), x(1), count(1), f(6, 1), end(), rev(1)}, 14},
      {__LINE__, "(F5.1,1X,F5.1,1X,F12.6)",
       {ret(0), count(1), f(5, 1), x(1), count(1), f(5, 1), x(1), count(1), f(12, 6), rev(0)},
       23},
      {__LINE__, "(I4,2(1X,I2),1X,I3,1X,F9.6,1X,F11.6,1X,F5.1,1X,F6.1)",
       {ret(0), count(1), i(4), count(2), ret(3), x(1), count(1), i(2), end(), x(1), count(1), i(3),
        x(1), count(1), f(9, 6), x(1), count(1), f(11, 6), x(1), count(1), f(5, 1), x(1), count(1),
        f(6, 1), rev(3)},
       52},
      {__LINE__, "(I9,200I5)", {ret(0), count(1), i(9), count(200), i(5), rev(0)}, 10},
      // Blanks anywhere, also inside numbers; commas may be left out or end a list.
      {__LINE__, "( I4 , 2 X , F12 . 10 )", {ret(0), count(1), i(4), x(2), count(1), f(12, 10), rev(0)}, 23},
      // Without commas the blank between "I4" and "2X" is inside one number: I42, then X.
      {__LINE__, "(I4 2X F12.10)", {ret(0), count(1), i(42), x(1), count(1), f(12, 10), rev(0)}, 14},
      {__LINE__, "(I4 X F12.10)", {ret(0), count(1), i(4), x(1), count(1), f(12, 10), rev(0)}, 13},
      {__LINE__, "(1 0X,A 5,1 2I 3)", {ret(0), x(10), count(1), aw(5), count(12), i(3), rev(0)}, 17},
      {__LINE__, "(I4,)", {ret(0), count(1), i(4), rev(0)}, 5},
      {__LINE__, "()", {ret(0), rev(0)}, 2},
      {__LINE__, "  (X)", {ret(0), x(1), rev(0)}, 5},
      // Lower case letters; F without decimals; E's digits.
      {__LINE__, "(i2,f6,e9.2,a,a3)",
       {ret(0), count(1), i(2), count(1), f(6, 0), count(1), e(9, 2), count(1), a(), count(1), aw(3), rev(0)},
       17},
      // A width of 0 leaves the count step alone.
      {__LINE__, "(I0,A0,F0.3,2E0.1)", {ret(0), count(1), count(1), count(1), count(2), rev(0)}, 18},
      // Nested groups: the return marks push their own count step; the reversion goes to the
      // last group of the outer list, not to one nested deeper.
      {__LINE__, "(2(I1,3(X)),I2,4(A))",
       {ret(0), count(2), ret(1), count(1), i(1), count(3), ret(5), x(1), end(), end(), count(1), i(2),
        count(4), ret(12), count(1), a(), end(), rev(12)},
       20},
      {__LINE__, "(2(I1),3(2I2))",
       {ret(0), count(2), ret(1), count(1), i(1), end(), count(3), ret(6), count(2), i(2), end(), rev(6)},
       14},
      // Counts and widths saturate rather than overflow.
      {__LINE__, "(99999999999X,3000000000I1)", {ret(0), x(INT_MAX), count(INT_MAX), i(1), rev(0)}, 27},
  };
  for (const steps_case& c : cases) {
    SCOPED_TRACE(c.line);
    bool parsed = false;
    const parsed_layout& l = fresh_parse(c.text, parsed);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(steps_of(l), c.steps);
    EXPECT_EQ(l.report_length, c.report_length);
  }
}

struct refused_case {
  int line;
  std::string text;
  std::size_t report_length;
};

TEST(layout_steps, layouts_that_cannot_be_parsed) {
  const refused_case cases[] = {
      {__LINE__, "", 0},
      {__LINE__, "I4", 2},
      {__LINE__, "(I4", 3},
      {__LINE__, "(I4,", 4},
      {__LINE__, "(I)", 3},          // I needs a width
      {__LINE__, "(F6.)", 5},        // and digits after the point
      {__LINE__, "(F6.1.2)", 8},     // a point begins no item
      {__LINE__, "(3)", 3},          // a count with nothing to repeat
      {__LINE__, "(X3)", 4},
      {__LINE__, "(,I4)", 5},
      {__LINE__, "(I4,,I4)", 8},
      {__LINE__, "(Q4)(I4)", 4},     // notation no program uses
      {__LINE__, "(2(I4)", 6},
      {__LINE__, std::string(17, '(') + "I1" + std::string(17, ')'), 36},  // beyond the stacks' room
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.line);
    bool parsed = true;
    const parsed_layout& l = fresh_parse(c.text, parsed);
    EXPECT_FALSE(parsed);
    EXPECT_EQ(l.report_length, c.report_length);
  }
}

// 300 steps parse; a 301st is reported to the caller, which ends the run, even where the text
// would not parse further on, and the report length stays that of the layout before.
TEST(layout_steps, a_step_beyond_three_hundred_is_reported_as_too_complicated) {
  auto items = [](int n) {
    std::string text = "(";
    for (int k = 0; k < n; ++k) text += "I1,";
    return text;
  };
  parsed_layout l;
  EXPECT_EQ(parse_layout(items(149) + ")", l), layout_parse::parsed);
  EXPECT_EQ(l.size, 300);
  for (const std::string& text : {items(150) + ")", items(150) + "Q)", items(400)}) {
    SCOPED_TRACE(text.size());
    ASSERT_EQ(parse_layout("(I4)", l), layout_parse::parsed);
    EXPECT_EQ(parse_layout(text, l), layout_parse::too_complicated);
    EXPECT_EQ(l.report_length, 4u);
    EXPECT_EQ(parse_layout("(I4)", l), layout_parse::parsed);  // parsed afresh, not kept
    EXPECT_EQ(steps_of(l), (std::vector<layout_step>{ret(0), count(1), i(4), rev(0)}));
  }
}

struct length_case {
  int line;
  std::string text;
  bool parses;
  std::size_t report_length;
};

// Joins the parts with +=, which keeps GCC's -Wrestrict quiet about string literals.
std::string joined(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& part : parts) text += part;
  return text;
}

TEST(layout_parse, reports_how_much_of_the_text_a_failure_shows) {
  std::string long_text = "(";
  for (int k = 0; k < 40; ++k) long_text += "I4,";
  long_text += "Q";
  const length_case cases[] = {
      {__LINE__, "(A,E17.10)(A,I7)", true, 10},
      {__LINE__, "  (I4)", true, 6},
      {__LINE__, "(200(1X,F6.1))", true, 14},
      {__LINE__, "()", true, 2},
      {__LINE__, "(I4,)", true, 5},
      {__LINE__, "(I4", false, 3},
      {__LINE__, "I4)", false, 3},
      {__LINE__, "(I4,", false, 4},
      {__LINE__, "(I)", false, 3},
      {__LINE__, "(F6.)", false, 5},
      {__LINE__, "(Q4)(I4)", false, 4},
      {__LINE__, "(2(I4)", false, 6},
      {__LINE__, "(I4))", true, 4},
      {__LINE__, long_text, false, 80},
      {__LINE__, joined({std::string(79, '('), "X)"}), false, 81},
      // an 81st character that is no ")" is not shown, whatever follows it
      {__LINE__, joined({"(", std::string(79, 'X'), "()"}), false, 80},
      {__LINE__, joined({std::string(16, '('), "I1", std::string(16, ')')}), true, 34},
      {__LINE__, joined({std::string(17, '('), "I1", std::string(17, ')')}), false, 36},
      {__LINE__, "", false, 0},
  };
  for (const length_case& c : cases) {
    SCOPED_TRACE(c.line);
    parsed_layout parsed;
    EXPECT_EQ(parse_layout(c.text, parsed) == layout_parse::parsed, c.parses);
    EXPECT_EQ(parsed.report_length, c.report_length);
  }
}

// One parsed layout reused by the statements, as the statement state holds it.
class layout_reuse : public ::testing::Test {
 protected:
  // Parses text into the reused layout and checks that the steps and report length are those
  // of a fresh parse.
  void expect_as_fresh(std::string_view text) {
    bool fresh_ok = false;
    const parsed_layout& fresh = fresh_parse(text, fresh_ok);
    const std::vector<layout_step> fresh_steps = steps_of(fresh);
    const std::size_t fresh_length = fresh.report_length;
    EXPECT_EQ(parse_layout(text, reused_) == layout_parse::parsed, fresh_ok);
    EXPECT_EQ(reused_.report_length, fresh_length);
    if (fresh_ok) {
      EXPECT_EQ(steps_of(reused_), fresh_steps);
    }
  }

  parsed_layout reused_;
};

TEST_F(layout_reuse, each_text_gives_its_own_steps_whatever_came_before) {
  struct sequence {
    int line;
    std::vector<std::string> texts;
  };
  const sequence cases[] = {
      {__LINE__, {"(I4)", "(I4)", "(F6.1)", "(I4)"}},
      // A text that begins with the kept one and goes on after its ")" gives the same steps.
      {__LINE__, {"(A,E17.10)", "(A,E17.10)(A,I7)", "(A,E17.10)"}},
      {__LINE__, {"(I4)", "(I4,I5)", "(I4"}},
      // A failed parse that began like the kept text leaves nothing to reuse.
      {__LINE__, {"(I4,F6.1)", "(I4,Q)", "(I4,F6.1)"}},
      {__LINE__, {"(I4,F6.1)", "(I4,F6.1", "(I4,F6.1)"}},
      // Longer than the room kept for reuse: parsed every time, still right.
      {__LINE__, {"(" + std::string(300, ' ') + "I4)", "(" + std::string(300, ' ') + "I5)", "(I4)"}},
  };
  for (const sequence& c : cases) {
    SCOPED_TRACE(c.line);
    reused_ = parsed_layout{};
    for (const std::string& text : c.texts) {
      SCOPED_TRACE(text);
      expect_as_fresh(text);
    }
  }
}

TEST_F(layout_reuse, a_text_changed_in_place_is_parsed_again) {
  char text[] = "(2I4)";
  expect_as_fresh(text);
  text[3] = '5';
  expect_as_fresh(text);
  EXPECT_EQ(reused_.steps[2].width, 5);
  text[1] = '3';
  text[3] = ')';
  text[4] = '\0';
  expect_as_fresh(text);  // "(3I)": refused
}

// Statements see the change of a layout held in one buffer from one statement to the next.
class layout_reuse_statements : public layer_test {};

TEST_F(layout_reuse_statements, a_rewritten_layout_buffer_writes_the_new_layout) {
  std::string layout = "(I4,I3)";
  recio::write_record(out_unit, layout, 1, 2);
  layout[2] = '6';
  recio::write_record(out_unit, layout, 1, 2);
  layout = "(I4,I3)";
  recio::write_record(out_unit, layout, 1, 2);
  EXPECT_EQ(written(), "   1  2\n     1  2\n   1  2\n");
}

TEST_F(layout_reuse_statements, reading_and_writing_layouts_alternate) {
  feed("   12   34\n   56   78\n");
  std::int32_t first = 0, second = 0;
  recio::read_record(in_unit, "(2I5)", first, second);
  recio::write_record(out_unit, "(2I3)", first, second);
  recio::read_record(in_unit, "(I4,I6)", first, second);
  recio::write_record(out_unit, "(2I3)", first, second);
  EXPECT_EQ(written(), " 12 34\n  5678\n");
}

}  // namespace
