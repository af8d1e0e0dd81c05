// Free-form reading on in-memory streams: the value rule, repeats, separators, failures and the
// end of a statement.
#include "reading/value_rule.hpp"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "reading/char_source.hpp"
#include "recio/testing.hpp"

namespace {

using recio::detail::char_source;
using recio::detail::values_reader;
using recio::testing::failure_capture;
using recio::testing::run_failure;

// A target of either kind; a row's expected values also tell the kind of each target.
using namespace std::string_literals;
using slot = std::variant<std::int32_t, double>;

// What a target holds before the statement, so that "left unchanged" is visible.
constexpr std::int32_t keep_i = -999;
constexpr double keep_r = -999.25;
constexpr double inf = std::numeric_limits<double>::infinity();

std::vector<slot> unset_like(const std::vector<slot>& expected) {
  std::vector<slot> targets;
  for (const slot& e : expected) {
    if (std::holds_alternative<std::int32_t>(e)) {
      targets.emplace_back(keep_i);
    } else {
      targets.emplace_back(keep_r);
    }
  }
  return targets;
}

void transfer_all(values_reader& reader, std::vector<slot>& targets) {
  for (slot& t : targets) {
    if (auto* i = std::get_if<std::int32_t>(&t)) {
      reader.transfer_int(*i);
    } else {
      reader.transfer_real(std::get<double>(t));
    }
  }
}

// Reals are compared by their bits: -0.0 is not 0.0, and a neighbour of the right value is wrong.
void expect_same(const std::vector<slot>& expected, const std::vector<slot>& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t n = 0; n < expected.size(); ++n) {
    SCOPED_TRACE("target " + std::to_string(n + 1));
    if (auto* e = std::get_if<std::int32_t>(&expected[n])) {
      EXPECT_EQ(*e, std::get<std::int32_t>(actual[n]));
    } else {
      const double e_r = std::get<double>(expected[n]);
      const double a_r = std::get<double>(actual[n]);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(e_r), std::bit_cast<std::uint64_t>(a_r))
          << "expected " << e_r << ", got " << a_r;
    }
  }
}

// One unit's stream over a test text, with the unit's at-end-of-file flag; fail_run throws.
class read_values : public ::testing::Test {
 protected:
  ~read_values() override {
    if (stream_ != nullptr) std::fclose(stream_);
  }

  // A fresh unit over the text: the stream of an earlier row is closed, end of file cleared.
  void feed(std::string text) {
    if (stream_ != nullptr) std::fclose(stream_);
    text_ = std::move(text);
    at_eof_ = false;
    stream_ = fmemopen(text_.data(), text_.size(), "r");
    ASSERT_NE(stream_, nullptr);
    if (unbuffered_) {
      std::setvbuf(stream_, nullptr, _IONBF, 0);
    } else {
      // The buffer is filled before the statement, as every statement after a stream's first
      // finds it, so that the first value can be taken from it too.
      std::ungetc(std::getc(stream_), stream_);
    }
  }

  // Runs check over the streams of the two ways a value is read: a buffered stream lets most
  // values be taken straight from its buffer, an unbuffered one shows no buffered text, so that
  // every value takes the character-by-character rule. Every row must read the same both ways.
  template <class Check>
  void each_way(Check check) {
    for (const bool unbuffered : {false, true}) {
      SCOPED_TRACE(unbuffered ? "unbuffered" : "buffered");
      unbuffered_ = unbuffered;
      check();
    }
  }

  // The transfers of one statement in order, and its end when asked. A failure throws and
  // leaves in the targets what the transfers before it stored.
  void transfer_into(std::vector<slot>& targets, bool finish) {
    char_source source{stream_, &at_eof_};
    values_reader reader(source);
    transfer_all(reader, targets);
    if (finish) reader.finish();
  }

  // One statement over the stream: every target in order, then the end.
  std::vector<slot> statement(const std::vector<slot>& kinds) {
    std::vector<slot> targets = unset_like(kinds);
    transfer_into(targets, true);
    return targets;
  }

  // One statement that reads the expected values, of their kinds, without a failure.
  void expect_statement_reads(const std::vector<slot>& expected) {
    try {
      expect_same(expected, statement(expected));
    } catch (const run_failure& f) {
      ADD_FAILURE() << "failed with " << f.number << " " << f.label;
    }
  }

  // What is left in the stream for the next statement.
  std::string rest() {
    std::string left;
    for (int c = std::getc(stream_); c != EOF; c = std::getc(stream_)) left.push_back(char(c));
    return left;
  }

  // What one statement over a text leaves: its targets, its failure (number 0: none), the rest
  // of the stream and the unit's end-of-file flag.
  struct outcome {
    std::vector<slot> targets;
    int number = 0;
    std::string label;
    std::string rest;
    bool at_eof = false;
  };
  outcome read_as(const std::string& text, const std::vector<slot>& kinds, bool unbuffered) {
    unbuffered_ = unbuffered;
    feed(text);
    outcome o;
    o.targets = unset_like(kinds);
    try {
      transfer_into(o.targets, true);
    } catch (const run_failure& f) {
      o.number = f.number;
      o.label = f.label;
    }
    o.rest = rest();
    o.at_eof = at_eof_;
    return o;
  }

  failure_capture capture_;
  std::string text_;
  std::FILE* stream_ = nullptr;
  bool at_eof_ = false;
  bool unbuffered_ = false;
};

struct statement_row {
  int line;
  std::string text;
  std::vector<slot> expected;  // also the kinds and number of targets
  std::string rest;            // left for the next statement
  bool at_eof;
};

const statement_row statement_rows[] = {
    // separators, and values over several records
    {__LINE__, "1 2 3\nnext\n", {1, 2, 3}, "next\n", false},
    {__LINE__, "1,2,3\nnext\n", {1, 2, 3}, "next\n", false},
    {__LINE__, "1, 2 ,3\nnext\n", {1, 2, 3}, "next\n", false},
    {__LINE__, "1\t2\t3\nnext\n", {1, 2, 3}, "next\n", false},
    {__LINE__, "1\n2\n3\nnext\n", {1, 2, 3}, "next\n", false},
    {__LINE__, "\n\n  \t 1\n\n 2 3\nnext\n", {1, 2, 3}, "next\n", false},
    {__LINE__, "1 2 3 4 5\nnext\n", {1, 2, 3}, "next\n", false},
    {__LINE__, "1 2 3", {1, 2, 3}, "", true},
    {__LINE__, "1\n2\n", {1}, "2\n", false},
    // null values
    {__LINE__, "1,,3\n", {1, keep_i, 3}, "", false},
    {__LINE__, ",2,3\n", {keep_i, 2, 3}, "", false},
    {__LINE__, ", ,3\n", {keep_i, keep_i, 3}, "", false},
    {__LINE__, "1,\n2\n", {1, 2}, "", false},
    {__LINE__, "-,5\n", {keep_i, 5}, "", false},
    {__LINE__, "1.5,,2.5\n", {1.5, keep_r, 2.5}, "", false},
    // repeats
    {__LINE__, "2*5 7\n", {5, 5, 7}, "", false},
    {__LINE__, "2*5,7\n", {5, 5, 7}, "", false},
    {__LINE__, "2*5,,7\n", {5, 5, keep_i, 7}, "", false},
    {__LINE__, "+2*5 7\n", {5, 5, 7}, "", false},
    {__LINE__, "2*-5\n", {-5, -5}, "", false},
    {__LINE__, "002*5\n", {5, 5}, "", false},
    {__LINE__, "3* \n", {keep_i, keep_i, keep_i}, "", false},
    {__LINE__, "3*\n9\n", {keep_i, keep_i, keep_i}, "9\n", false},
    {__LINE__, "3*,9\n", {keep_i, keep_i, keep_i, 9}, "", false},
    {__LINE__, "3*\t9\n", {keep_i, keep_i, keep_i, 9}, "", false},
    {__LINE__, "2*, 9\n", {keep_r, keep_r, 9.0}, "", false},
    {__LINE__, "3*/ 9\n", {keep_i, keep_i, keep_i, keep_i}, "", false},
    {__LINE__, "2*1.5 3\n", {1.5, 1.5, 3.0}, "", false},
    {__LINE__, "3*7 8\nnext\n", {7, 7}, "next\n", false},
    {__LINE__, "1111111111111111111111111111111111111111*5\n", {5, 5}, "", false},
    // a repeat read for one kind serves the other: a real target gets the value, an integer
    // target gets it truncated toward zero
    {__LINE__, "2*7\n", {7, 7.0}, "", false},
    {__LINE__, "3*-2.7 8\n", {-2.7, -2, -2, 8}, "", false},
    {__LINE__, "2*2.5\n", {2.5, 2}, "", false},
    // a slash ends the statement's reading
    {__LINE__, "1 2 / 4\nnext\n", {1, 2, keep_i, keep_i}, "next\n", false},
    {__LINE__, "1/\n", {1, keep_i, keep_i}, "", false},
    {__LINE__, "/\n", {keep_r, keep_r}, "", false},
    {__LINE__, "1.5/2\n3\n", {1.5, keep_r}, "3\n", false},
    // integers
    {__LINE__, "-7\n", {-7}, "", false},
    {__LINE__, "+7\n", {7}, "", false},
    {__LINE__, "007 0 -0\n", {7, 0, 0}, "", false},
    {__LINE__, "12+3\n", {12000}, "", false},
    {__LINE__, "12-1 -19-1 5-1\n", {1, -1, 0}, "", false},
    {__LINE__, "7Q\n", {7}, "", false},
    {__LINE__, "2147483647 -2147483648\n", {INT32_MAX, INT32_MIN}, "", false},
    // beyond the 32-bit range an integer target saturates
    {__LINE__, "2147483648 -2147483649\n", {INT32_MAX, INT32_MIN}, "", false},
    {__LINE__, "99999999999999999999999999999999999999999999\n", {INT32_MAX}, "", false},
    {__LINE__, "1+40 -1+40\n", {INT32_MAX, INT32_MIN}, "", false},
    // leading zeros are no digits of the value, however many the buffer shows
    {__LINE__, "00000000001 -000000000000000000002\n", {1, -2}, "", false},
    // an integer is the nearest double truncated: 17 or more digits may round up to the next
    // integer first (these ran 2, 0, 2 when the exact decimal was truncated)
    {__LINE__, "29999999999999999-16 99999999999999999999-20 -29999999999999999-16\n",
     {3, 1, -3}, "", false},
    {__LINE__, "2*2.9999999999999999999\n", {3.0, 3}, "", false},
    {__LINE__, "2*0.99999999999999999999 2*-2.9999999999999999999\n", {1.0, 1, -3.0, -3}, "",
     false},
    // up to 15 digits the double stays below the integer, so the truncation does too
    {__LINE__, "2*2.99999999999999 29999999999999-13\n", {2.99999999999999, 2, 2}, "", false},
    {__LINE__, "2*2147483647.4999999999 2*-2147483648.9999999\n",
     {2147483647.4999999999, INT32_MAX, -2147483648.9999999, INT32_MIN}, "", false},
    // reals
    {__LINE__, "1.5 +1.5 .5 5.\n", {1.5, 1.5, 0.5, 5.0}, "", false},
    {__LINE__, "1.5e3 1.5E+3 1.5d3 1.5D-3 1.5-3\n", {1500.0, 1500.0, 1500.0, 0.0015, 0.0015},
     "", false},
    {__LINE__, "1.5+3 -.5e-1 7 0e5\n", {1500.0, -0.05, 7.0, 0.0}, "", false},
    {__LINE__, "0 -0 -0.0\n", {0.0, -0.0, -0.0}, "", false},
    {__LINE__, "1.5Q\n", {1.5}, "", false},
    {__LINE__, "0.1 0.2 0.3\n", {0.1, 0.2, 0.3}, "", false},
    {__LINE__, "1.7976931348623157e308 1.7976931348623159e308\n", {1.7976931348623157e308, inf},
     "", false},
    {__LINE__, "1e400 -1e400 1e99999999\n", {inf, -inf, inf}, "", false},
    {__LINE__, "1e-400 -1e-400 1e-99999999\n", {0.0, -0.0, 0.0}, "", false},
    {__LINE__, "5e-324 3e-324 2e-324\n", {5e-324, 5e-324, 0.0}, "", false},
    // correct rounding, ties to even
    {__LINE__, "9007199254740993 9007199254740995\n", {9007199254740992.0, 9007199254740996.0},
     "", false},
    // 16 and 17 digits with a point: beyond what a double holds exactly, one rounding only
    {__LINE__, "9292770.0900931384 9292770.090093138\n", {9292770.0900931384, 9292770.090093138},
     "", false},
    // more than 40 digits: 0.1 with 60 digits, and 45 digits whose last five only scale
    {__LINE__, "0.100000000000000000000000000000000000000000000000000000000001\n", {0.1}, "",
     false},
    {__LINE__, "123456789012345678901234567890123456789012345\n",
     {1234567890123456789012345678901234567890e5}, "", false},
    {__LINE__, "1000000000000000000000000000000000000000000000000000000000000\n", {1e60}, "",
     false},
    // only the first 40 digits count: the 41st would round this halfway case up
    {__LINE__, "9007199254740993.0000000000000000000000001\n", {9007199254740992.0}, "", false},
    // zeros before the first significant digit only place the point
    {__LINE__, "0.00000000000000000000000000000000000000000000000015\n", {1.5e-49}, "", false},
    {__LINE__, ".00000000000000000000000000000000000000000000000015\n", {1.5e-49}, "", false},
    {__LINE__, "0000000000000000000000000000000000000000000000012.5\n", {12.5}, "", false},
};

TEST_F(read_values, statements_fill_targets_and_leave_the_next_record) {
  each_way([&] {
    for (const statement_row& row : statement_rows) {
      SCOPED_TRACE("row at line " + std::to_string(row.line));
      feed(row.text);
      expect_statement_reads(row.expected);
      EXPECT_EQ(row.rest, rest());
      EXPECT_EQ(row.at_eof, at_eof_);
    }
  });
}

// Random texts of the characters the rule looks at, each read as one statement of random
// targets from a buffered and from an unbuffered stream.
TEST_F(read_values, buffered_and_unbuffered_streams_read_every_text_alike) {
  std::mt19937 random(20261231);
  const std::string alphabet = "00001112345678999      \n\n\t..--++,,/*eEdQ";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 40), count(1, 8), coin(0, 1);
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    for (int i = length(random); i > 0; --i) text.push_back(alphabet[pick(random)]);
    std::vector<slot> kinds;
    for (int i = count(random); i > 0; --i) {
      kinds.push_back(coin(random) ? slot{std::int32_t{0}} : slot{0.0});
    }
    SCOPED_TRACE("text \"" + text + "\"");
    const outcome from_buffer = read_as(text, kinds, false);
    const outcome by_character = read_as(text, kinds, true);
    expect_same(by_character.targets, from_buffer.targets);
    EXPECT_EQ(by_character.number, from_buffer.number);
    EXPECT_EQ(by_character.label, from_buffer.label);
    EXPECT_EQ(by_character.rest, from_buffer.rest);
    EXPECT_EQ(by_character.at_eof, from_buffer.at_eof);
    if (HasFailure()) return;
  }
}

// Reals of 16 to 19 significant digits, the most the buffer's common form takes, against the
// correctly rounded conversion of the C library: a value the common form converted by an
// inexact product or quotient would round twice and land one step off now and then.
TEST_F(read_values, long_reals_are_correctly_rounded) {
  std::mt19937_64 random(20270101);
  std::uniform_int_distribution<int> digits(16, 19), point(0, 19);
  std::uniform_int_distribution<int> digit(0, 9), first(1, 9);
  each_way([&] {
    for (int n = 0; n < 4000; ++n) {
      std::string text(1, static_cast<char>('0' + first(random)));
      for (int i = digits(random) - 1; i > 0; --i) text.push_back(static_cast<char>('0' + digit(random)));
      text.insert(static_cast<std::size_t>(std::min<int>(point(random), static_cast<int>(text.size()))), ".");
      SCOPED_TRACE("text " + text);
      feed(text + "\n");
      expect_statement_reads({std::strtod(text.c_str(), nullptr)});
      if (HasFailure()) return;
    }
  });
}

struct failure_row {
  int line;
  std::string text;
  std::vector<slot> expected;  // the targets before the failing one hold their values
  int number;
  std::string label;
};

const failure_row failure_rows[] = {
    // point or exponent letter for an integer target, whatever follows
    {__LINE__, "1.5\n", {keep_i}, 115, "invalid integer"},
    {__LINE__, "5.\n", {keep_i}, 115, "invalid integer"},
    {__LINE__, ".5\n", {keep_i}, 115, "invalid integer"},
    {__LINE__, "1e3\n", {keep_i}, 115, "invalid integer"},
    {__LINE__, "1D3\n", {keep_i}, 115, "invalid integer"},
    {__LINE__, ".TRUE.\n", {keep_i}, 115, "invalid integer"},
    {__LINE__, "4 2*1.5\n", {4, keep_i}, 115, "invalid integer"},
    // no number where one is expected
    {__LINE__, ".TRUE.\n", {keep_r}, 112, "invalid number"},
    {__LINE__, "abc\n", {keep_r}, 112, "invalid number"},
    {__LINE__, "T\n", {keep_r}, 112, "invalid number"},
    {__LINE__, "F\n", {keep_i}, 112, "invalid number"},
    {__LINE__, "'1'\n", {keep_r}, 112, "invalid number"},
    {__LINE__, "\"1\"\n", {keep_r}, 112, "invalid number"},
    {__LINE__, "+ 1\n", {keep_r}, 112, "invalid number"},
    {__LINE__, "- \n", {keep_i}, 112, "invalid number"},
    {__LINE__, "e5\n", {keep_r}, 112, "invalid number"},
    {__LINE__, "1\r\n2\n", {1, keep_i}, 112, "invalid number"},
    {__LINE__, "1.5\r\n", {1.5, keep_r}, 112, "invalid number"},
    {__LINE__, "3*x\n", {keep_i}, 112, "invalid number"},
    {__LINE__, "3*", {keep_i}, 112, "invalid number"},
    {__LINE__, "1 2 Q\n", {1, 2, keep_i}, 112, "invalid number"},
    // a NUL byte inside or after a number (a block zeroed by a crash) leaves no value behind
    {__LINE__, "26  0.3197\0\0\0\0" "787782\n"s, {26.0, keep_r}, 112, "invalid number"},
    {__LINE__, "1 2\0\n"s, {1, keep_i}, 112, "invalid number"},
    {__LINE__, "2.5\0"s, {keep_r}, 112, "invalid number"},
    {__LINE__, "\0 7\n"s, {keep_i}, 112, "invalid number"},
    // malformed exponent
    {__LINE__, "1.5e\n", {keep_r}, 112, "exponent field"},
    {__LINE__, "1.5e+\n", {keep_r}, 112, "exponent field"},
    {__LINE__, "1.5e-x\n", {keep_r}, 112, "exponent field"},
    {__LINE__, "1.5-\n", {keep_r}, 112, "exponent field"},
    {__LINE__, "12+\n", {keep_i}, 112, "exponent field"},
    {__LINE__, "1e100000000\n", {keep_r}, 112, "exponent field"},
    {__LINE__, "1e-100000000\n", {keep_r}, 112, "exponent field"},
    // bad repeat counts
    {__LINE__, "0*5\n", {keep_i}, 112, "bad repetition count"},
    {__LINE__, "000*5\n", {keep_i}, 112, "bad repetition count"},
    {__LINE__, "-2*5\n", {keep_i}, 112, "bad repetition count"},
    {__LINE__, "*5\n", {keep_r}, 112, "bad repetition count"},
    {__LINE__, "11111111111111111111111111111111111111111*5\n", {keep_i}, 112,
     "bad repetition count"},
    // a second star is no prefix: it ends the value, and the next value starts at it
    {__LINE__, "2*3*5\n", {3, 3, keep_i}, 112, "bad repetition count"},
    // the stream ends before the next value
    {__LINE__, "", {keep_i}, -1, "list in"},
    {__LINE__, " \n\t\n", {keep_r}, -1, "list in"},
    {__LINE__, "1 2", {1, 2, keep_i}, -1, "list in"},
    {__LINE__, "1 2\n", {1, 2, keep_i}, -1, "list in"},
    {__LINE__, "1,\n", {1, keep_i}, -1, "list in"},
    {__LINE__, "1.5 ", {1.5, keep_r}, -1, "list in"},
    // once the statement has met the end, even a pending repeat is not served
    {__LINE__, "2*5", {5, keep_i}, -1, "list in"},
};

TEST_F(read_values, failures_report_number_and_label) {
  each_way([&] {
    for (const failure_row& row : failure_rows) {
      SCOPED_TRACE("row at line " + std::to_string(row.line));
      feed(row.text);
      std::vector<slot> targets = unset_like(row.expected);
      try {
        transfer_into(targets, false);
        ADD_FAILURE() << "no failure";
      } catch (const run_failure& f) {
        EXPECT_EQ(row.number, f.number);
        EXPECT_EQ(row.label, f.label);
      }
      expect_same(row.expected, targets);
    }
  });
}

// Nothing is read beyond the character that ends a value, and of the separators after it only
// blanks, tabs and a comma that belongs to it.
struct position_row {
  int line;
  std::string text;
  std::vector<slot> expected;
  std::string left;  // the stream after the transfers, before the end of the statement
};

const position_row position_rows[] = {
    {__LINE__, "12 \t 34\n", {12}, "34\n"},
    {__LINE__, "12 , 34\n", {12}, " 34\n"},
    {__LINE__, "12\n34\n", {12}, "\n34\n"},
    {__LINE__, "12/34\n", {12}, "/34\n"},
    {__LINE__, "12\r\n", {12}, "\r\n"},
    {__LINE__, "1.5Q\n", {1.5}, "Q\n"},
    {__LINE__, "2*5,9\n", {5}, ",9\n"},
    {__LINE__, "2*5,9\n", {5, 5}, "9\n"},
    {__LINE__, "3*,9\n", {keep_i, keep_i}, ",9\n"},
    {__LINE__, ",,9\n", {keep_i}, ",9\n"},
    {__LINE__, "1 / 2\n", {1, keep_i}, " 2\n"},
};

TEST_F(read_values, transfers_read_no_further_than_their_value) {
  each_way([&] {
    for (const position_row& row : position_rows) {
      SCOPED_TRACE("row at line " + std::to_string(row.line));
      feed(row.text);
      std::vector<slot> targets = unset_like(row.expected);
      try {
        transfer_into(targets, false);
      } catch (const run_failure& f) {
        ADD_FAILURE() << "failed with " << f.number << " " << f.label;
      }
      expect_same(row.expected, targets);
      EXPECT_EQ(row.left, rest());
    }
  });
}

TEST_F(read_values, statement_without_targets_passes_over_one_record) {
  feed("heading 1 2 3\n4 5\n");
  statement({});
  EXPECT_FALSE(at_eof_);
  EXPECT_EQ("4 5\n", rest());
}

TEST_F(read_values, a_statement_without_targets_at_the_end_sets_end_of_file) {
  feed("");
  statement({});
  EXPECT_TRUE(at_eof_);
}

TEST_F(read_values, last_record_without_newline_is_read_and_then_ends_the_unit) {
  feed("1 2\n3 4");
  expect_same({1, 2}, statement({0, 0}));
  EXPECT_FALSE(at_eof_);
  expect_same({3.0}, statement({0.0}));
  EXPECT_TRUE(at_eof_);
  // The unit stays at end of file; the end of a later statement reads nothing.
  statement({});
  EXPECT_TRUE(at_eof_);
}

TEST_F(read_values, each_statement_starts_on_a_fresh_record) {
  feed("1 2 3 junk\n4,,\n5 / 6\n7\n");
  expect_same({1}, statement({0}));
  expect_same({4, keep_i}, statement({0, 0}));
  expect_same({5, keep_i}, statement({0, 0}));
  expect_same({7}, statement({0}));
  EXPECT_FALSE(at_eof_);
  EXPECT_EQ("", rest());
}

// The pending repeat of one statement is not seen by the next.
TEST_F(read_values, repeats_end_with_their_statement) {
  feed("3*4\n5\n");
  expect_same({4}, statement({0}));
  expect_same({5}, statement({0}));
}

// Values far longer than the kept digits must neither overflow the exponent nor be refused.
class read_values_long : public read_values {
 protected:
  static std::string many(char c, std::size_t count = 1'000'000) { return std::string(count, c); }
};

TEST_F(read_values_long, million_digit_values) {
  const struct {
    int line;
    std::string text;
    std::vector<slot> expected;
  } rows[] = {
      {__LINE__, "1" + many('0') + " 7\n", {inf, 7}},
      {__LINE__, "1" + many('0') + "\n", {INT32_MAX}},
      {__LINE__, "-1" + many('0') + "\n", {INT32_MIN}},
      {__LINE__, "1" + many('0', 999'999) + "e-999999\n", {1.0}},
      {__LINE__, "25" + many('0') + "-1000001\n", {2.5}},
      {__LINE__, "0." + many('0') + "1e1000000\n", {0.1}},
      {__LINE__, "0." + many('3') + "\n", {0.3333333333333333333333333333333333333333}},
      {__LINE__, many('0') + "42\n", {42}},
      {__LINE__, "1.5e" + many('0') + "3\n", {1500.0}},
      {__LINE__, "1" + many('9') + "e-99999999\n", {0.0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("row at line " + std::to_string(row.line));
    feed(row.text);
    expect_statement_reads(row.expected);
  }
}

TEST_F(read_values_long, million_digit_exponent_and_repeat_count_are_refused) {
  const struct {
    int line;
    std::string text;
    std::string label;
  } rows[] = {
      {__LINE__, "1e" + many('9') + "\n", "exponent field"},
      {__LINE__, "1" + many('1') + "*5\n", "bad repetition count"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("row at line " + std::to_string(row.line));
    feed(row.text);
    double target = keep_r;
    try {
      char_source source{stream_, &at_eof_};
      values_reader reader(source);
      reader.transfer_real(target);
      ADD_FAILURE() << "no failure";
    } catch (const run_failure& f) {
      EXPECT_EQ(112, f.number);
      EXPECT_EQ(row.label, f.label);
    }
    EXPECT_EQ(keep_r, target);
  }
}

// A stream that hands out its text and then fails with EIO instead of ending.
class failing_stream {
 public:
  explicit failing_stream(std::string text) : text_(std::move(text)) {
    cookie_io_functions_t io{};
    io.read = &failing_stream::read;
    stream_ = fopencookie(this, "r", io);
  }
  ~failing_stream() {
    if (stream_ != nullptr) std::fclose(stream_);
  }
  failing_stream(const failing_stream&) = delete;
  failing_stream& operator=(const failing_stream&) = delete;
  std::FILE* stream() const { return stream_; }

 private:
  static ssize_t read(void* cookie, char* buf, std::size_t size) {
    auto* self = static_cast<failing_stream*>(cookie);
    if (self->pos_ == self->text_.size()) {
      errno = EIO;
      return -1;
    }
    const std::size_t n = std::min(size, self->text_.size() - self->pos_);
    self->text_.copy(buf, n, self->pos_);
    self->pos_ += n;
    return static_cast<ssize_t>(n);
  }
  std::string text_;
  std::size_t pos_ = 0;
  std::FILE* stream_ = nullptr;
};

TEST(read_values_errors, read_error_reports_the_system_error_number) {
  const struct {
    int line;
    std::string text;
    std::vector<slot> expected;
  } rows[] = {
      {__LINE__, "", {keep_i}},
      {__LINE__, "12\n", {12, keep_i}},
      {__LINE__, "1.5 ", {keep_r}},  // the error comes in the separators after the value
      {__LINE__, "7,", {7, keep_i}},
  };
  failure_capture capture;
  for (const auto& row : rows) {
    SCOPED_TRACE("row at line " + std::to_string(row.line));
    failing_stream stream(row.text);
    ASSERT_NE(stream.stream(), nullptr);
    bool at_eof = false;
    char_source source{stream.stream(), &at_eof};
    values_reader reader(source);
    std::vector<slot> targets = unset_like(row.expected);
    try {
      transfer_all(reader, targets);
      ADD_FAILURE() << "no failure";
    } catch (const run_failure& f) {
      EXPECT_EQ(EIO, f.number);
      EXPECT_EQ("list in", f.label);
    }
    expect_same(row.expected, targets);
  }
}

}  // namespace
