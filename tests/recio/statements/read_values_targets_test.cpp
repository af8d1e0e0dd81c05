// The two targets of read_values beside integers and reals: an index that is thrown away (and may
// be a field of asterisks), and a value whose text is kept for a program to quote.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "layer_fixture.hpp"

namespace {

class read_values_targets : public layer_test {};

// Records as a profile file holds them, indices too wide for their field among them.
TEST_F(read_values_targets, a_discarded_index_takes_digits_or_asterisks) {
  feed("9999  0.25  -0.1E-07\n****  0.5   -0.2E-07\n   *  0.75\n  12,1.5\n*****\t2.5\n");
  const double expected[] = {0.25, 0.5, 0.75, 1.5, 2.5};
  for (double e : expected) {
    double th = -1;
    recio::read_values(in_unit, recio::discarded, th);
    EXPECT_EQ(th, e);
  }
  EXPECT_EQ(unread(), "");
}

// Asterisks that a value goes on from are a repeat prefix without its count, as for any
// integer; a point is no index either.
TEST_F(read_values_targets, a_discarded_index_fails_as_an_integer_does) {
  struct row {
    int line;
    std::string text;
    int number;
    std::string label;
  };
  const row rows[] = {
      {__LINE__, "**5  0.25\n", 112, "bad repetition count"},
      {__LINE__, "1.5  0.25\n", 115, "invalid integer"},
      {__LINE__, "abc  0.25\n", 112, "invalid number"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    feed(r.text);
    double th = -1;
    const auto f = failure_of([&] { recio::read_values(in_unit, recio::discarded, th); });
    EXPECT_EQ(f.number, r.number);
    EXPECT_EQ(f.label, r.label);
    EXPECT_EQ(th, -1);
  }
}

TEST_F(read_values_targets, a_value_as_written_keeps_its_text) {
  struct row {
    int line;
    std::string text;
    std::int32_t value;
    std::string kept;
  };
  const row rows[] = {
      {__LINE__, "  99999999999   the top node\n", INT32_MAX, "99999999999"},
      {__LINE__, "-2147483649\n", INT32_MIN, "-2147483649"},
      {__LINE__, "+2+10,7\n", INT32_MAX, "+2+10"},
      {__LINE__, "\n\n 2*40\n", 40, "2*40"},
      {__LINE__, "7", 7, "7"},  // the last record, without its newline
      // too long to keep whole: both ends, which decide the value, and the middle shortened
      {__LINE__, std::string(100, '1') + "\n", INT32_MAX,
       std::string(30, '1') + "..." + std::string(30, '1')},
      {__LINE__, "-" + std::string(600, '0') + "1 note\n", -1,
       "-" + std::string(29, '0') + "..." + std::string(29, '0') + "1"},
      {__LINE__, "1" + std::string(600, '0') + "-599\n", 10, "1" + std::string(29, '0') + "..." +
       std::string(26, '0') + "-599"},
      {__LINE__, std::string(63, '2') + "\n", INT32_MAX, std::string(63, '2')},  // just fits
      {__LINE__, ",5\n", -1, ""},  // a null value stores nothing and shows nothing
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    feed(r.text);
    std::int32_t iz = -1;
    recio::value_text text;
    recio::read_values(in_unit, recio::as_written{iz, text});
    EXPECT_EQ(iz, r.value);
    EXPECT_EQ(text.view(), r.kept);
  }
  feed("  1.0E-5 dz\n");
  double dz = 0;
  recio::value_text text;
  recio::read_values(in_unit, recio::as_written{dz, text});
  EXPECT_EQ(dz, 1.0e-5);
  EXPECT_EQ(text.view(), "1.0E-5");
}

// A stream that cannot be read again by position keeps no text; the value is read as ever.
TEST_F(read_values_targets, a_value_from_a_pipe_keeps_no_text) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "4001 note\n", 10), 10);
  close(ends[1]);
  std::FILE* stream = fdopen(ends[0], "r");
  recio::testing::attach_stream(in_unit, stream, false);
  std::int32_t iz = -1;
  recio::value_text text;
  recio::read_values(in_unit, recio::as_written{iz, text});
  EXPECT_EQ(iz, 4001);
  EXPECT_EQ(text.view(), "");
  recio::close_unit(in_unit);
  std::fclose(stream);
}

}  // namespace
