// The mark of a statement in progress: set for the statement's lifetime, cleared on every way
// out (its end, a failure at its begin, in a transfer or at its end), and refusing any
// operation begun inside a statement.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "layer_fixture.hpp"
#include "process/signal_marks.hpp"

namespace {

class statement_guard : public layer_test {
 protected:
  // A unit on a stream that refuses every write at once.
  void attach_refusing_unit(int number) {
    full_ = std::fopen("/dev/full", "w");
    ASSERT_NE(full_, nullptr);
    std::setvbuf(full_, nullptr, _IONBF, 0);
    recio::testing::attach_stream(number, full_, true);
  }
  void TearDown() override {
    layer_test::TearDown();
    if (full_ != nullptr) std::fclose(full_);
  }

 private:
  std::FILE* full_ = nullptr;
};

struct way_out {
  int line;
  const char* how;
  std::function<void()> statement;
  int failure_number;  // 0: the statement ends normally
};

TEST_F(statement_guard, every_way_out_of_a_statement_clears_its_mark) {
  std::int32_t n = 0;
  double x = 0;
  const way_out cases[] = {
      {__LINE__, "normal end", [] { recio::write_record(out_unit, "(I4)", 1); }, 0},
      {__LINE__, "read ends", [&] { feed("7 2.5\n"); recio::read_values(in_unit, n, x); }, 0},
      {__LINE__, "failure at the begin", [] { recio::write_record(100, "(I4)", 1); }, 101},
      {__LINE__, "layout refused at the begin", [] { recio::write_record(out_unit, "(I4", 1); }, 100},
      {__LINE__, "failure in a transfer", [&] { feed("1.5\n"); recio::read_values(in_unit, n); }, 115},
      {__LINE__, "end of input in a fixed-field transfer",
       [&] { feed("12"); recio::read_record(in_unit, "(2I4)", n, n); }, -1},
      {__LINE__, "write refused at the end",
       [&] {
         attach_refusing_unit(30);
         recio::write_record(30, "(I4)", 1);
       },
       ENOSPC},
      {__LINE__, "open refused", [] { recio::open_unit(20, "   "); }, 107},
      {__LINE__, "close of a unit out of range", [] { recio::close_unit(100); }, 0},
  };
  for (const way_out& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + ": " + c.how);
    if (c.failure_number == 0) {
      c.statement();
    } else {
      EXPECT_EQ(failure_of(c.statement).number, c.failure_number);
    }
    EXPECT_FALSE(recio::detail::operation_in_progress());
    // The next statement is no recursion: it runs.
    recio::write_record(out_unit, "(I2)", 42);
    EXPECT_FALSE(recio::detail::operation_in_progress());
  }
  EXPECT_EQ(written(), "   1\n42\n42\n42\n42\n42\n42\n42\n42\n42\n");
}

TEST_F(statement_guard, an_operation_inside_a_statement_is_refused_and_it_goes_on) {
  std::int32_t n = 0;
  const std::function<void()> inside[] = {
      [] { recio::open_unit(20, "any.txt"); },
      [] { recio::close_unit(out_unit); },
      [&] { recio::read_values(in_unit, n); },
      [] { recio::write_record(out_unit, "(I4)", 1); },
      [&] { recio::read_record(in_unit, "(I4)", n); },
  };
  feed("1\n");
  for (std::size_t i = 0; i < std::size(inside); ++i) {
    SCOPED_TRACE(i);
    recio::detail::statement_guard outer;
    auto f = failure_of(inside[i]);
    EXPECT_EQ(f.number, 131);
    EXPECT_EQ(f.label, "I/O recursion");
    EXPECT_TRUE(recio::detail::operation_in_progress()) << "the refusal ended the outer statement";
  }
  EXPECT_FALSE(recio::detail::operation_in_progress());
  recio::read_values(in_unit, n);
  EXPECT_EQ(n, 1);
}

TEST_F(statement_guard, a_failure_keeps_the_line_a_program_adds_to_its_report) {
  auto f = failure_of([] {
    recio::fail_run(recio::failure::subscript_out_of_bounds, "doy", "evapday: month 14 outside 1 to 13");
  });
  EXPECT_EQ(f.number, 125);
  EXPECT_EQ(f.label, "doy");
  EXPECT_EQ(f.own_line, "evapday: month 14 outside 1 to 13");
}

}  // namespace
